#pragma once

#include "sim/http_message.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace velmora::sim {

struct Account;

// How a call is queued by the control interface or a test (`/_sim/calls`).
struct CallOptions
{
    static constexpr double kMaxLeftSeconds = 24 * 3600;

    QJsonValue sessionId = 4127; // an integer or null; 4127 is the live room of the demo data
    QString caller = QStringLiteral("Ioana Dumitrescu");
    QString what = QStringLiteral("Recapitulare Daniel 3");
    double leftSeconds = 45; // how long it rings from the moment it is listed
    bool test = false;
    // Listed verbatim in place of the built record, and then until withdrawn, whatever statuses
    // arrive and however long it stays: for records a real server would never send.
    std::optional<QJsonObject> record;

    // Reads the optional keys "session_id", "caller", "what", "left", "test" and "record".
    static std::optional<CallOptions> fromJson(const QJsonObject &object, QString *error);
};

struct QueuedCall
{
    qint64 callId = 0;
    QString secret; // authorises reports to the call-reply endpoint
    int accountId = 0;
    QString email;
    CallOptions options;
    QString deviceId;      // test calls: the device that asked for it
    qint64 queuedMs = 0;   // wall clock, ms since the epoch
    qint64 placedMs = 0;   // wall clock: when it starts being listed (test call delay)
    qint64 listedFrom = 0; // board clock
    qint64 expiresAt = 0;  // board clock
    std::optional<qint64> firstListedMs; // wall clock: the first "me/calls" answer listing it
    std::optional<qint64> deliveredMs;   // wall clock: the first "delivered" report
    QJsonObject deliveredInfo;           // the info of that report
    bool withdrawn = false;
    QString finalStatus; // "accepted", "declined" or "missed"; empty while none was posted

    bool raw() const { return options.record.has_value(); }
};

// One post to "me/calls", as sent; ok is false for the posts that were refused.
struct CallStatus
{
    QString email;
    QJsonValue callId;
    QJsonValue status;
    QJsonValue info; // null when absent
    qint64 atMs = 0;
    bool ok = false;
    QByteArray raw;
};

struct DeviceRegistration
{
    QString email;
    QJsonObject body;
    QByteArray raw;
    qint64 atMs = 0;
};

// One post to the call-reply endpoint.
struct CallReply
{
    QList<QPair<QString, QString>> fields; // decoded, in the order sent; empty when malformed
    QByteArray raw;
    QByteArray contentType;
    qint64 atMs = 0;
    int httpStatus = 0; // 200 authorised, 403 wrong or missing secret, 400 malformed body

    QString field(const QString &name) const; // the first field of that name; null when absent
};

// The calls of the platform: what "me/calls" lists per account, the statuses and device
// registrations posted, the test calls and the reports to the call-reply endpoint.
class CallBoard
{
public:
    static constexpr qint64 kFirstCallId = 1001;
    static constexpr int kDefaultTestCallDelay = 10;
    static constexpr double kTestCallLeftSeconds = 45;
    static inline const QString kTestCaller = QStringLiteral("Apel de probă");
    static inline const QString kDefaultTestSent = QStringLiteral("windows");

    enum class PostResult
    {
        Ok,
        Malformed,   // 400
        UnknownCall, // 404: no call of that id was queued for the account
    };

    CallBoard();

    // Queues a call that is listed at once (or after delaySeconds) for the account.
    QueuedCall queue(const Account &account, const CallOptions &options, int delaySeconds = 0,
                     const QString &deviceId = {});
    // Queues a test call after the configured delay, as "me/test-call" does.
    QueuedCall queueTestCall(const Account &account, const QString &deviceId);
    bool withdraw(qint64 callId);
    // Forgets the calls, statuses, registrations and replies; settings and call ids stay.
    void clear();
    // clear() and the default settings. Call ids keep increasing: a client that outlives a
    // reset must not take a new call for one it has already seen.
    void reset();

    void setTestCallDelay(int seconds) { m_testCallDelay = seconds; }
    int testCallDelay() const { return m_testCallDelay; }
    // What the test follow-up reports as "sent" once the call is placed ("ok", "windows…", or a
    // push provider's error text).
    void setTestCallSent(const QString &sent) { m_testCallSent = sent; }
    QString testCallSent() const { return m_testCallSent; }
    // Keys laid over the data of the test call's start and follow-up answers (a null removes the
    // key), for answers the simulator would not give by itself.
    void setTestCallOverlays(const QJsonObject &start, const QJsonObject &followUp)
    {
        m_testStartOverlay = start;
        m_testFollowUpOverlay = followUp;
    }
    const QJsonObject &testStartOverlay() const { return m_testStartOverlay; }
    const QJsonObject &testFollowUpOverlay() const { return m_testFollowUpOverlay; }

    // "me/calls" GET: the records listed for the account now; stamps their first listing.
    QJsonArray listFor(int accountId);
    // "me/calls" POST: records the post, whatever the outcome.
    PostResult postStatus(const Account &account, const QJsonObject &body, const QByteArray &raw);
    void registerDevice(const Account &account, const QJsonObject &body, const QByteArray &raw);
    // "me/test-call" GET: the follow-up of the account's test call; nothing when unknown.
    std::optional<QJsonObject> testCallFollowUp(int accountId, qint64 callId) const;
    // The call-reply endpoint: records the post and gives the HTTP status of the answer.
    int postReply(const HttpRequest &request);

    const QList<QueuedCall> &calls() const { return m_calls; }
    const QueuedCall *findCall(qint64 callId) const;
    bool isListed(const QueuedCall &call) const;
    const QList<CallStatus> &statuses() const { return m_statuses; }
    const QList<DeviceRegistration> &registrations() const { return m_registrations; }
    const QList<CallReply> &replies() const { return m_replies; }

    // What `GET /_sim/calls` answers.
    QJsonObject toJson() const;
    QJsonObject toJson(const QueuedCall &call) const;

private:
    QueuedCall *find(qint64 callId);
    qint64 now() const { return m_clock.elapsed(); }
    // Whole seconds until expiry, rounded up, so a call that is listed never shows 0.
    qint64 secondsLeft(const QueuedCall &call) const;
    QString state(const QueuedCall &call) const;
    void markDelivered(QueuedCall &call, const QJsonObject &info);

    QElapsedTimer m_clock;
    qint64 m_nextCallId = kFirstCallId;
    int m_testCallDelay = kDefaultTestCallDelay;
    QString m_testCallSent = kDefaultTestSent;
    QJsonObject m_testStartOverlay;
    QJsonObject m_testFollowUpOverlay;
    QList<QueuedCall> m_calls;
    QList<CallStatus> m_statuses;
    QList<DeviceRegistration> m_registrations;
    QList<CallReply> m_replies;
};

} // namespace velmora::sim
