#pragma once

#include "core/json_text.h"
#include "velmora_core_export.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace velmora {

class AppVersion;
class CallScreens;
class DesktopNotifier;
class Preferences;

// A call as the full-screen incoming-call presenter of a phone shows it.
struct IncomingCall
{
    QString id;
    QString callerName;
    QString appName;
    QString subtitle;
    int kind = 1; // video
    qint64 durationMs = 0;
    QString missedSubtitle;
    QMap<QString, QString> extra;
};

// The full-screen call screen of a phone. The desktop has none: without one, the checks take
// their failure values and a push call is not presented.
class IncomingCallPresenter
{
public:
    virtual ~IncomingCallPresenter() = default;
    virtual QCoro::Task<bool> canUseFullScreen() = 0;
    virtual QCoro::Task<> present(IncomingCall call) = 0;
};

// The phone's native channel for ringing over the locked screen; none on the desktop.
class LockScreenChannel
{
public:
    virtual ~LockScreenChannel() = default;
    virtual QCoro::Task<QVariant> invoke(QString method, QVariant argument) = 0;
};

// The call logic that does not depend on how a call arrives: the quiet hours, the Arena room
// after an answer, the device checks, and the push path with its report to the call-reply
// endpoint.
class VELMORA_CORE_EXPORT ArenaCallService : public QObject
{
    Q_OBJECT

public:
    using Data = QMap<QString, QString>;
    using Clock = std::function<QDateTime()>;

    struct Services
    {
        Preferences &preferences;
        CallScreens &screens;
        QString platformHost; // host, or host:port
        AppVersion *appVersion = nullptr;
        DesktopNotifier *notifier = nullptr;
        IncomingCallPresenter *presenter = nullptr;
        LockScreenChannel *lockScreen = nullptr;
        Clock clock; // local time; the system clock when empty
    };

    static inline const QString kReplyPath = QStringLiteral("/Modules/Arena/API/call-reply.php");
    static constexpr std::chrono::milliseconds kReportTimeout = std::chrono::seconds(10);
    static constexpr std::chrono::milliseconds kCheckTimeout = std::chrono::seconds(2);
    static constexpr int kOpenRoomAttempts = 40;
    static constexpr std::chrono::milliseconds kOpenRoomRetry = std::chrono::milliseconds(250);

    explicit ArenaCallService(Services services, QObject *parent = nullptr);
    ~ArenaCallService() override;

    static bool isCall(const Data &data);
    static bool aggressiveMaker(const QString &maker);

    bool inQuietHours() const;
    // Pushes the Arena room as soon as a screen stack is ready, trying for about 10 seconds.
    void openRoom(qint64 sessionId, int attempt = 0);

    QCoro::Task<> handleData(Data data);
    QCoro::Task<> report(QString callId, QString secret, QString status, OrderedJson info);
    QCoro::Task<OrderedJson> diagnostics(std::optional<qint64> sentAt);
    QCoro::Task<bool> canUseFullScreen();
    QCoro::Task<bool> batteryOk();
    QCoro::Task<bool> notificationsOk();
    QCoro::Task<bool> needsSetup();

    // Tests shorten the bound of the report.
    void setReportTimeout(std::chrono::milliseconds timeout) { m_reportTimeout = timeout; }

private:
    QCoro::Task<> quietNotification(QString callId, QString caller, QString what,
                                    QString sessionId);
    QDateTime now() const;

    Services m_services;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_reportTimeout = kReportTimeout;
};

} // namespace velmora
