// The records of "me/calls": a record rings only with an exact whole call id, and whatever else
// it carries, the ring gets a bounded time left and something to show as caller and room.
#include "fuzz_check.h"

#include "core/api_client.h"
#include "services/desktop_call_service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace velmora;

namespace {

constexpr double kMaxExactInteger = 9007199254740991.0;

bool exactInteger(const QJsonValue &value)
{
    const double number = value.toDouble();
    return value.isDouble() && std::isfinite(number) && std::trunc(number) == number &&
           std::fabs(number) <= kMaxExactInteger;
}

void check(const QJsonValue &element)
{
    if (!element.isObject())
        return;
    const QJsonObject object = element.toObject();
    const std::optional<CallRecord> record = CallRecord::fromJson(object);
    const QJsonValue id = object.value(QStringLiteral("call_id"));
    const QString detail = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    FUZZ_CHECK(record.has_value() == exactInteger(id), detail);
    if (!record)
        return;
    FUZZ_CHECK(record->callId == static_cast<qint64>(id.toDouble()), detail);
    FUZZ_CHECK(record->secondsLeft >= -1 && record->secondsLeft <= 1000, detail);
    const QJsonValue session = object.value(QStringLiteral("session_id"));
    FUZZ_CHECK(record->sessionId ==
                   (exactInteger(session) ? static_cast<qint64>(session.toDouble()) : 0),
               detail);
    // Only a text may leave the caller or the room blank; a missing one takes its default.
    if (!object.value(QStringLiteral("caller")).isString())
        FUZZ_CHECK(!record->caller.isEmpty(), detail);
    if (!object.value(QStringLiteral("what")).isString())
        FUZZ_CHECK(!record->what.isEmpty(), detail);
    FUZZ_CHECK(record->test == (object.value(QStringLiteral("test")) == QJsonValue(true)), detail);
}

} // namespace

// The input is the body of the poll's answer, or a list of records, or one record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isArray()) {
        for (const QJsonValue &element : document.array())
            check(element);
        return 0;
    }
    check(document.object());
    // The poll's own reading of the answer: every object with an exact whole id, in order.
    const ApiClient::Envelope answer = ApiClient::decode(200, body);
    const std::optional<QList<CallRecord>> records = CallRecord::listFrom(answer);
    const QJsonValue payload = answer.value(QStringLiteral("data"));
    const QJsonValue calls = payload.toObject().value(QStringLiteral("calls"));
    const bool usable = ApiClient::succeeded(answer) && payload.isObject() &&
                        (calls.isArray() || calls.isNull() || calls.isUndefined());
    FUZZ_CHECK(records.has_value() == usable, QString::fromUtf8(body.left(200)));
    if (!records)
        return 0;
    qsizetype next = 0;
    for (const QJsonValue &element : calls.toArray()) {
        check(element);
        if (!element.isObject() ||
            !exactInteger(element.toObject().value(QStringLiteral("call_id"))))
            continue;
        FUZZ_CHECK(next < records->size() &&
                       records->at(next).callId ==
                           static_cast<qint64>(
                               element.toObject().value(QStringLiteral("call_id")).toDouble()),
                   QString::fromUtf8(body.left(200)));
        ++next;
    }
    FUZZ_CHECK(next == records->size(), QString::fromUtf8(body.left(200)));
    return 0;
}
