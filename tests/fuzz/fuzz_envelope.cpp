// The answer envelope: any status and body become an object, and only the server's own
// "success": true makes it a success.
#include "fuzz_check.h"

#include "core/api_client.h"

#include <QJsonDocument>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Two bytes of status, then the body.
    if (size < 2)
        return 0;
    const int status = data[0] << 8 | data[1];
    const QByteArray body = fuzz::bytes(data + 2, size - 2);

    const ApiClient::Envelope envelope = ApiClient::decode(status, body);
    const bool succeeded = ApiClient::succeeded(envelope);

    // Byte-order marks in front change nothing.
    QByteArray json = body;
    while (json.startsWith("\xEF\xBB\xBF"))
        json.remove(0, 3);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const bool asSent = document.isObject() && envelope == document.object();
    if (!asSent) {
        // Anything else is the client's own failure, naming the status.
        FUZZ_CHECK(envelope.size() == 2, QString::fromUtf8(QJsonDocument(envelope).toJson()));
        FUZZ_CHECK(envelope.value(QStringLiteral("success")) == QJsonValue(false),
                   QString::fromUtf8(QJsonDocument(envelope).toJson()));
        FUZZ_CHECK(envelope.value(QStringLiteral("message"))
                       .toString()
                       .contains(QStringLiteral("(%1)").arg(status)),
                   QString::fromUtf8(QJsonDocument(envelope).toJson()));
    }
    if (succeeded) {
        FUZZ_CHECK(asSent, QString::fromUtf8(body.toBase64()));
        FUZZ_CHECK(envelope.value(QStringLiteral("success")) == QJsonValue(true),
                   QString::fromUtf8(body.toBase64()));
    }
    return 0;
}
