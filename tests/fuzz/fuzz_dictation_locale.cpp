// The language a page asks dictation for: the locale that picks a recognition model is only
// letters, digits and "_" (never a path), and a plain language tag is always taken.
#include "fuzz_check.h"

#include "services/speech_bridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace velmora;

// The input is the call's argument as the page sends it (JSON), or, when that is not JSON, the
// text of its "lang".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QRegularExpression locale(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]{1,35}")));
    static const QRegularExpression plainTag(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]{1,35}")));

    const QByteArray bytes = fuzz::bytes(data, size);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonValue argument =
        error.error == QJsonParseError::NoError
            ? (document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()))
            : QJsonValue(QJsonObject{{QStringLiteral("lang"), QString::fromUtf8(bytes)}});
    const QString detail = QString::fromUtf8(bytes.toPercentEncoding());

    const std::optional<QString> chosen = SpeechBridge::localeFor(argument);
    if (chosen)
        FUZZ_CHECK(locale.match(*chosen).hasMatch(), *chosen + u' ' + detail);
    const QJsonValue lang = argument.toObject().value(QStringLiteral("lang"));
    if (!lang.isString() || lang.toString().isEmpty()) {
        FUZZ_CHECK(chosen == QStringLiteral("ro_RO"), detail);
    } else if (plainTag.match(lang.toString()).hasMatch()) {
        FUZZ_CHECK(chosen == QString(lang.toString()).replace(u'-', u'_'), detail);
    }
    return 0;
}
