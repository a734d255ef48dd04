// A log line with a secret in one of its shapes, between any text: the secret never survives.
#include "fuzz_check.h"

#include "core/log_redaction.h"

#include <iterator>

using namespace velmora;

namespace {

// %1 is the secret.
constexpr const char16_t *shapes[] = {
    uR"("password":"%1")",
    u"password=%1&remember=1",
    u"parola: %1",
    uR"({"token":"%1"})",
    uR"({"refresh_token" : "%1"})",
    u"auth_token=%1",
    u"Authorization: Bearer %1",
    uR"("Authorization":"Bearer %1")",
    u"Bearer %1",
    u"/sso.php?code=%1",
    u"/sso.php?lang=ro&code=%1#x",
    u"%3Fcode%3D%1",
    uR"({"secret":"%1"})",
    u"call_id=1&secret=%1",
    u"Cookie: velmora_site=%1; a=b",
    u"Set-Cookie: velmora_site=%1; Path=/",
    u"velmora_site=%1",
    uR"(QNetworkCookie("velmora_site=%1; secure"))",
    u"https://maria:%1@host.ro/",
    u"eyJhbGciOi.eyJzdWIiOi.%1",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    // Any text at all: no crash, no sanitizer report.
    (void)redactSecrets(QString::fromUtf8(bytes));
    if (size < 2)
        return 0;

    // The first byte picks the shape, the next twelve make the secret, the rest is the text
    // around it.
    const auto shape = QString::fromUtf16(shapes[data[0] % std::size(shapes)]);
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString secret = QStringLiteral("S3");
    for (size_t index = 1; index < 13; ++index)
        secret += QLatin1Char(alphabet[(index < size ? data[index] : index) % 62]);
    const QString around = size > 13 ? QString::fromUtf8(bytes.mid(13)) : QString();
    const qsizetype middle = around.size() / 2;
    const QString line = around.left(middle) + u' ' + shape.arg(secret) + u' ' + around.mid(middle);
    const QString redacted = redactSecrets(line);
    FUZZ_CHECK(!redacted.contains(secret), line + u'\n' + redacted);
    return 0;
}
