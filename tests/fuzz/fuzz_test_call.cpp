// The "me/test-call" answers: the accepted request gives a call to follow only with a whole id
// and a countdown of the seconds sent; the follow-up's report gives a sentence only the report
// allows, good news only for a delivery in time, and always one once the wait is over.
#include "fuzz_check.h"

#include "core/api_answer.h"
#include "core/api_client.h"
#include "core/json_fields.h"
#include "core/test_call.h"

#include <QJsonDocument>

#include <climits>
#include <cmath>

using namespace velmora;

// The first byte is the seconds since the request was accepted; the rest is the body of an
// answer, read both as the request's answer and as a follow-up's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qint64 elapsed = data[0];
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    const QString detail = QString::fromUtf8(body.left(300));
    const ApiAnswer answer(ApiClient::decode(200, body));
    const QJsonObject payload = answer.data().toObject();

    const TestCallStart start = TestCallStart::fromJson(payload);
    FUZZ_CHECK(start.callId == json::wholeNumber(payload.value(QLatin1String("call_id"))), detail);
    const qint64 sent = json::integer(payload, QLatin1String("delay"), 10);
    const qint64 shown = std::clamp<qint64>(sent, INT_MIN, INT_MAX);
    FUZZ_CHECK(start.delay == shown, QString::number(start.delay) + u' ' + detail);

    const TestCallReport report = TestCallReport::fromJson(payload);
    FUZZ_CHECK(std::isfinite(report.age) && (!report.lag || std::isfinite(*report.lag)), detail);
    const std::optional<TestCallVerdict> verdict = testCallVerdict(report, elapsed);
    if (elapsed > 90)
        FUZZ_CHECK(verdict.has_value(), detail);
    if (!verdict)
        return 0;
    FUZZ_CHECK(!verdict->message.isEmpty(), detail);
    if (verdict->goodNews) {
        FUZZ_CHECK(report.delivered && report.lag.value_or(0) <= 6, detail);
        FUZZ_CHECK(verdict->message.contains(numberText(report.lag.value_or(0))), detail);
    }
    return 0;
}
