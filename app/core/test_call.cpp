/*
 * Requests a test call, follows it by asking the server repeatedly, and ends with one sentence for
 * the user. start() posts the request and, once it is accepted, starts two timers: one counts the
 * displayed delay down, the other calls poll(). A successful answer goes through testCallVerdict,
 * which either ends the test or lets the timers go on. Both coroutines can outlast the screen or
 * the object, so after a wait they check m_generation or m_callId, which stop() changes, before
 * touching state.
 */
#include "test_call.h"

#include "api_answer.h"
#include "api_client.h"
#include "journey_log.h"
#include "json_fields.h"
#include "session.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <limits>

namespace velmora {

namespace {

constexpr double kGoodLag = 6;
constexpr double kUnseenAge = 45;
constexpr qint64 kGiveUpSeconds = 90;

QString wayOf(const QString &via)
{
    if (via == QLatin1String("bg"))
        return QStringLiteral("cu aplicația în fundal");
    if (via == QLatin1String("win_bg"))
        return QStringLiteral("cu fereastra închisă");
    // Every other value, an empty one included, reads as the app being open.
    return QStringLiteral("cu aplicația deschisă");
}

} // namespace

TestCallStart TestCallStart::fromJson(const QJsonObject &data)
{
    TestCallStart start;
    start.callId = json::wholeNumber(data.value(QLatin1String("call_id")));
    // Beyond an int's range the countdown would wrap into a short or negative one.
    start.delay =
        int(std::clamp<qint64>(json::integer(data, QLatin1String("delay"), start.delay),
                               std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return start;
}

TestCallReport TestCallReport::fromJson(const QJsonObject &data)
{
    TestCallReport report;
    report.sent = json::text(data, QLatin1String("sent"));
    report.delivered = json::isTrue(data, QLatin1String("delivered"));
    report.lag = json::optionalNumber(data, QLatin1String("lag"));
    report.via = json::text(json::record(data, QLatin1String("info")), QLatin1String("via"));
    report.age = json::number(data, QLatin1String("age"));
    return report;
}

// The order of the checks decides: a send error first, then a delivery, then a call unseen for too
// long, and last the time limit. An empty sent is not an error; it leaves only a delivery or the
// time limit to end the test.
std::optional<TestCallVerdict> testCallVerdict(const TestCallReport &report, qint64 elapsedSeconds)
{
    const bool sentWell =
        report.sent == QLatin1String("ok") || report.sent.startsWith(QLatin1String("windows"));
    if (!report.sent.isEmpty() && !sentWell)
        return TestCallVerdict{QStringLiteral("❌ Google n-a primit apelul (") + report.sent +
                                   QStringLiteral("). Ieși din aplicație, intră din nou și mai "
                                                  "încearcă."),
                               false};
    if (report.delivered) {
        const QString way = wayOf(report.via);
        const double lag = report.lag.value_or(0);
        // The limit itself is still good: 6 s passes, 6.5 s is late. A delivery without a lag
        // counts as 0.
        if (lag > kGoodLag)
            return TestCallVerdict{
                QStringLiteral("⚠️ A sunat abia după ") + numberText(lag) +
                    QStringLiteral(" s (") + way +
                    QStringLiteral("). Verifică internetul și încearcă din nou."),
                false};
        return TestCallVerdict{QStringLiteral("✅ A sunat după ") + numberText(lag) +
                                   QStringLiteral(" s, ") + way +
                                   QStringLiteral(". Așa va suna și când te cheamă instructorul."),
                               true};
    }
    // The sentence spells out the 45 s itself, so it must change together with kUnseenAge.
    if (sentWell && report.age > kUnseenAge)
        return TestCallVerdict{QStringLiteral("❌ Apelul a plecat, dar aplicația nu l-a văzut în "
                                              "45 s. Verifică internetul și încearcă din nou."),
                               false};
    if (elapsedSeconds > kGiveUpSeconds)
        return TestCallVerdict{
            QStringLiteral("Nu știu încă ce s-a întâmplat — mai încearcă o dată."), false};
    return std::nullopt;
}

TestCall::TestCall(ApiClient &api, Session &session, Clock clock, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_session(session)
    , m_clock(std::move(clock))
{
    m_countdown.setInterval(kCountdownTick);
    m_followUp.setInterval(kFollowUpTick);
    connect(&m_countdown, &QTimer::timeout, this, &TestCall::tick);
    connect(&m_followUp, &QTimer::timeout, this, [this] { poll(); });
}

TestCall::~TestCall() = default;

qint64 TestCall::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TestCall::stop()
{
    // A start() waiting for an answer sees the new generation and gives up; a waiting poll() sees
    // the emptied m_callId.
    ++m_generation;
    m_countdown.stop();
    m_followUp.stop();
    m_callId.reset();
    m_startedAt.reset();
    m_starting = false;
}

void TestCall::tick()
{
    m_delay = std::max(0, m_delay - 1);
    if (m_delay <= 0)
        m_countdown.stop();
    emit changed();
}

QCoro::Task<> TestCall::start()
{
    if (m_starting)
        co_return;
    // The object may be destroyed during a wait. self is tested before m_generation because
    // reading a member of a destroyed object is undefined behaviour.
    const QPointer<TestCall> self(this);
    const int generation = m_generation;
    // Set before the first wait, so a second start() made meanwhile returns at once; it stays set
    // until a refusal, a verdict or stop().
    m_starting = true;
    m_message.clear();
    m_goodNews = false;
    emit changed();

    const QString device = co_await m_session.deviceId();
    if (!self || generation != m_generation)
        co_return;
    const OrderedJson body{{QStringLiteral("device_id"), device}};
    const ApiAnswer answer = co_await m_api.post(kRoute, body);
    if (!self || generation != m_generation)
        co_return;
    const TestCallStart accepted = TestCallStart::fromJson(answer.data().toObject());
    if (!answer.succeeded() || !accepted.callId) {
        m_starting = false;
        // A success without a call to follow is no test call: its message would read as good.
        m_message = answer.succeeded() ? kStartFailed : answer.messageOr(kStartFailed);
        emit changed();
        co_return;
    }
    m_callId = accepted.callId;
    m_startedAt = now();
    // A delay of 10 takes ten ticks to reach 0; with 0 or less no countdown runs, but the
    // follow-up does.
    m_delay = accepted.delay;
    if (m_delay > 0)
        m_countdown.start();
    m_followUp.start();
    emit changed();
}

QCoro::Task<> TestCall::poll()
{
    if (!m_callId)
        co_return;
    const QPointer<TestCall> self(this);
    const qint64 asked = *m_callId;
    const ApiClient::Params query{{QStringLiteral("id"), QString::number(asked)}};
    // A failed answer changes nothing, and the next tick of the follow-up timer asks again.
    const ApiAnswer answer = co_await m_api.get(kRoute, query);
    // An answer about an earlier test, or one that came after the screen closed, decides nothing.
    if (!self || m_callId != asked || !answer.succeeded())
        co_return;
    // Whole seconds, rounded down: 90999 ms count as 90, which does not yet pass the time limit;
    // 91000 ms do.
    const qint64 elapsed = m_startedAt ? (now() - *m_startedAt) / 1000 : 0;
    const std::optional<TestCallVerdict> verdict =
        testCallVerdict(TestCallReport::fromJson(answer.data().toObject()), elapsed);
    if (!verdict)
        co_return;
    // The state is settled before changed() is emitted, so a slot that calls start() at once is
    // not turned away by m_starting.
    m_followUp.stop();
    m_countdown.stop();
    m_callId.reset();
    m_startedAt.reset();
    m_message = verdict->message;
    m_goodNews = verdict->goodNews;
    m_starting = false;
    qCDebug(journeyLog).noquote() << "test call ended" << (m_goodNews ? "good" : "bad")
                                  << m_message;
    emit changed();
}

} // namespace velmora
