#pragma once

#include "velmora_core_export.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora {

class ApiClient;
class Session;

// The accepted request ("me/test-call" POST data): the call to follow, none without a whole id,
// and the seconds until it rings.
struct TestCallStart
{
    std::optional<qint64> callId;
    int delay = 10;

    static TestCallStart fromJson(const QJsonObject &data);
};

// What the server knows about a test call ("me/test-call" GET data).
struct TestCallReport
{
    QString sent; // "ok" or "windows…" when sent; a push provider's error otherwise
    bool delivered = false;
    std::optional<double> lag; // seconds from sending to delivery
    QString via;               // how the device had the call: "bg", "win_bg", anything else
    double age = 0;            // seconds since the server sent the call

    static TestCallReport fromJson(const QJsonObject &data);
};

// The sentence that ends a test call, and whether it is good news.
struct TestCallVerdict
{
    QString message;
    bool goodNews = false;

    bool operator==(const TestCallVerdict &) const = default;
};

// The verdict a report allows `elapsedSeconds` after the request was accepted; none while the
// call may still come.
std::optional<TestCallVerdict> testCallVerdict(const TestCallReport &report, qint64 elapsedSeconds);

// Asks the server for a test call and follows it until one sentence can say how it went: the
// countdown to the call, then a follow-up every 3 seconds. Stopping drops every answer still on
// its way.
class VELMORA_CORE_EXPORT TestCall : public QObject
{
    Q_OBJECT

public:
    // Milliseconds on a clock that never jumps (tests move it by hand).
    using Clock = std::function<qint64()>;

    static constexpr std::chrono::milliseconds kCountdownTick = std::chrono::seconds(1);
    static constexpr std::chrono::milliseconds kFollowUpTick = std::chrono::seconds(3);
    static inline const QString kRoute = QStringLiteral("me/test-call");
    static inline const QString kStartFailed =
        QStringLiteral("Nu s-a putut porni apelul de probă.");

    TestCall(ApiClient &api, Session &session, Clock clock = {}, QObject *parent = nullptr);
    ~TestCall() override;

    QCoro::Task<> start();
    QCoro::Task<> poll();
    // The screen went away: no timer runs and no late answer counts.
    void stop();

    bool following() const { return m_callId.has_value(); }
    std::optional<qint64> callId() const { return m_callId; }
    int delay() const { return m_delay; }
    // A request is on its way or a call is followed: no second test can start.
    bool starting() const { return m_starting; }
    QString message() const { return m_message; }
    bool goodNews() const { return m_goodNews; }
    bool countingDown() const { return m_countdown.isActive(); }
    bool followingUp() const { return m_followUp.isActive(); }

signals:
    void changed();

private:
    void tick();
    qint64 now() const;

    ApiClient &m_api;
    Session &m_session;
    Clock m_clock;
    int m_generation = 0;
    std::optional<qint64> m_callId;
    std::optional<qint64> m_startedAt;
    int m_delay = 0;
    bool m_starting = false;
    QString m_message;
    bool m_goodNews = false;
    QTimer m_countdown;
    QTimer m_followUp;
};

} // namespace velmora
