// The update check's answer: it is either refused as a whole or read into an offer with an
// address, a size no file is beyond and texts the dialog can show; the installer's name taken
// from the address never leaves the update folder.
#include "fuzz_check.h"

#include "services/update_download.h"
#include "services/update_offer.h"
#include "services/zelk_updater.h"

#include <QUrl>

#include <stdexcept>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const QString detail = QString::fromUtf8(body.left(300));
    ZelkUpdateInfo info;
    try {
        info = ZelkUpdateInfo::fromAnswer(body);
    } catch (const std::runtime_error &) {
        // The check reports a failure: nothing is offered.
        return 0;
    }
    FUZZ_CHECK(!info.failed, detail);
    if (!info.available) {
        FUZZ_CHECK(!info.downloadUrl && !info.force && !info.fileSize, detail);
        return 0;
    }
    FUZZ_CHECK(info.downloadUrl.has_value(), detail);

    const UpdateOffer offer(info);
    FUZZ_CHECK(offer.title().startsWith(QStringLiteral("Versiunea ")), detail);
    if (const std::optional<QString> notes = offer.notes())
        FUZZ_CHECK(!notes->isEmpty() && *notes == notes->trimmed(), detail);

    const QString name = safeInstallerName(QUrl(*info.downloadUrl));
    FUZZ_CHECK(!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."),
               name + u' ' + detail);
    for (const QChar character : name)
        FUZZ_CHECK(character != u'/' && character != u'\\' && character != u':' &&
                       character.category() != QChar::Other_Control,
                   name + u' ' + detail);
    return 0;
}
