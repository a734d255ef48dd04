/*
 * Handles a pushed Arena call: it checks the message, gathers facts about the device, reports back
 * to the platform and either rings or, in quiet hours, leaves a notification. handleData() is the
 * path through it all, and openRoom() later brings the user to the room, trying again while the
 * screens are not ready. The services behind pointers are optional; a missing one skips its step
 * or counts as permission granted. Waits on the device's checks and on the report are bounded, so
 * a silent one cannot hold up the call for good.
 */
#include "arena_call_service.h"

#include "call_screens.h"
#include "core/bounded.h"
#include "core/quiet_hours.h"
#include "core/wire.h"
#include "platform/app_version.h"
#include "platform/desktop_notifier.h"
#include "platform/preferences.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace velmora {

namespace {

const QString kDeviceDescription = QStringLiteral("arena_device_desc");
// Ring time for a message whose `expires_at` is missing or unreadable.
constexpr qint64 kDefaultRingSeconds = 45;

// A decimal integer as the push message writes it; bounded so that sums cannot overflow.
std::optional<qint64> decimal(const QString &text)
{
    // At most 15 digits keeps the value below 10^15, far inside the 64-bit range, so adding or
    // subtracting a present-day time stays in range too. An empty text or `12a` gives no value.
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]{1,15}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

QString valueOr(const ArenaCallService::Data &data, const QString &key, const QString &fallback)
{
    // A key that is missing and one with an empty value both give the fallback.
    const QString value = data.value(key);
    return value.isEmpty() ? fallback : value;
}

QByteArray formField(const QString &name, const QString &value)
{
    // Both halves are percent-encoded, so a `&` or `=` inside a value cannot split the form: `a&b`
    // is sent as `a%26b`.
    return QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
}

// openRoom() starts this without awaiting it, so nobody is there to receive an error: a failure to
// switch the mode off is swallowed here.
QCoro::Task<> hideOverLockScreen(LockScreenChannel *channel)
{
    if (!channel)
        co_return;
    try {
        const QString method = QStringLiteral("showOverLockScreen");
        const QVariant off(false);
        co_await channel->invoke(method, off);
    } catch (...) {
    }
}

} // namespace

ArenaCallService::ArenaCallService(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_network(new QNetworkAccessManager(this))
{
    // The report carries the call's secret: it goes to the platform host and nowhere else.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ArenaCallService::~ArenaCallService() = default;

bool ArenaCallService::isCall(const Data &data)
{
    return data.value(QStringLiteral("type")) == QLatin1String("ARENA_CALL");
}

// Matches a part of the name, ignoring case, because makers write themselves in longer forms: `HMD
// Global` becomes `hmd global` and matches `hmd`. An empty maker matches nothing.
bool ArenaCallService::aggressiveMaker(const QString &maker)
{
    static const QStringList makers{
        QStringLiteral("nokia"),   QStringLiteral("hmd"),     QStringLiteral("xiaomi"),
        QStringLiteral("redmi"),   QStringLiteral("poco"),    QStringLiteral("huawei"),
        QStringLiteral("honor"),   QStringLiteral("oppo"),    QStringLiteral("realme"),
        QStringLiteral("vivo"),    QStringLiteral("iqoo"),    QStringLiteral("oneplus"),
        QStringLiteral("samsung"), QStringLiteral("asus"),    QStringLiteral("meizu"),
        QStringLiteral("tecno"),   QStringLiteral("infinix"),
    };
    const QString lower = maker.toLower();
    return std::any_of(makers.cbegin(), makers.cend(),
                       [&lower](const QString &name) { return lower.contains(name); });
}

QDateTime ArenaCallService::now() const
{
    // Expiry, lag and quiet hours all read the time here, so a supplied clock moves them together.
    return m_services.clock ? m_services.clock() : QDateTime::currentDateTime();
}

bool ArenaCallService::inQuietHours() const
{
    return QuietHours::read(m_services.preferences).covers(now().time());
}

// Tries to open the room and, when the screens refuse, comes back after kOpenRoomRetry with the
// attempt raised by one. It gives up silently once `attempt` reaches kOpenRoomAttempts. The
// callback captures the channel, not the service, so it does not depend on the service still
// existing.
void ArenaCallService::openRoom(qint64 sessionId, int attempt)
{
    LockScreenChannel *lockScreen = m_services.lockScreen;
    const bool opened = m_services.screens.openArenaRoom(
        sessionId, [lockScreen] { hideOverLockScreen(lockScreen); });
    if (opened || attempt >= kOpenRoomAttempts)
        return;
    // With `this` as the timer's context, a pending retry is dropped when the service is
    // destroyed.
    QTimer::singleShot(kOpenRoomRetry, this,
                       [this, sessionId, attempt] { openRoom(sessionId, attempt + 1); });
}

QCoro::Task<bool> ArenaCallService::canUseFullScreen()
{
    IncomingCallPresenter *presenter = m_services.presenter;
    if (!presenter)
        co_return true;
    const std::function<QCoro::Task<bool>()> ask = [presenter] {
        return presenter->canUseFullScreen();
    };
    // No answer in time counts as allowed, so a slow system does not send the user to a setup they
    // may not need.
    const std::optional<bool> answer = co_await bounded<bool>(ask, kCheckTimeout);
    co_return answer.value_or(true);
}

QCoro::Task<bool> ArenaCallService::batteryOk()
{
    LockScreenChannel *channel = m_services.lockScreen;
    if (!channel)
        co_return true;
    const std::function<QCoro::Task<QVariant>()> ask = [channel] {
        return channel->invoke(QStringLiteral("batteryOk"), QVariant());
    };
    const std::optional<QVariant> answer = co_await bounded<QVariant>(ask, kCheckTimeout);
    if (!answer)
        co_return true;
    // Silence passes as fine, but an answer that is not a boolean counts as a refusal.
    co_return answer->typeId() == QMetaType::Bool && answer->toBool();
}

QCoro::Task<bool> ArenaCallService::notificationsOk()
{
    DesktopNotifier *notifier = m_services.notifier;
    if (!notifier)
        co_return true;
    const std::function<QCoro::Task<bool>()> ask = [notifier] { return notifier->permitted(); };
    const std::optional<bool> answer = co_await bounded<bool>(ask, kCheckTimeout);
    co_return answer.value_or(true);
}

// True when either permission is refused. The battery is asked about only once full screen is
// allowed, since one refusal already decides the result.
QCoro::Task<bool> ArenaCallService::needsSetup()
{
    const bool fullScreen = co_await canUseFullScreen();
    if (!fullScreen)
        co_return true;
    const bool battery = co_await batteryOk();
    co_return !battery;
}

// Builds the `info` object of the report, adding fields in a fixed order. The checks run one after
// another, and the service may be destroyed during each of them; the fields gathered so far are
// then returned without touching a member again.
QCoro::Task<OrderedJson> ArenaCallService::diagnostics(std::optional<qint64> sentAt)
{
    QPointer<ArenaCallService> self(this);
    OrderedJson info{{QStringLiteral("via"), QStringLiteral("bg")}};
    // Seconds from sending to now: sent at 1000 and handled at 1003 gives 3. It can be negative
    // when the two clocks disagree.
    if (sentAt)
        info.append({QStringLiteral("lag"), now().toSecsSinceEpoch() - *sentAt});
    // Keeps a check without an answer apart from a refusal: it is written as null, not false.
    const auto orNull = [](const std::optional<bool> &value) {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    const std::function<QCoro::Task<bool>()> askFullScreen = [this] { return canUseFullScreen(); };
    const std::function<QCoro::Task<bool>()> askBattery = [this] { return batteryOk(); };
    const std::function<QCoro::Task<bool>()> askNotifications = [this] {
        return notificationsOk();
    };
    const std::optional<bool> fullScreen = co_await bounded<bool>(askFullScreen, kCheckTimeout);
    if (!self)
        co_return OrderedJson(info);
    info.append({QStringLiteral("fsi"), orNull(fullScreen)});
    const std::optional<bool> battery = co_await bounded<bool>(askBattery, kCheckTimeout);
    if (!self)
        co_return OrderedJson(info);
    info.append({QStringLiteral("batt"), orNull(battery)});
    const std::optional<bool> notifications =
        co_await bounded<bool>(askNotifications, kCheckTimeout);
    if (!self)
        co_return OrderedJson(info);
    info.append({QStringLiteral("notif"), orNull(notifications)});
    // Stays null when there is no version service or when it throws; the report goes out all the
    // same.
    QJsonValue version(QJsonValue::Null);
    if (AppVersion *appVersion = m_services.appVersion) {
        try {
            version = appVersion->version();
        } catch (...) {
        }
    }
    info.append({QStringLiteral("app"), version});
    const std::optional<QString> model = m_services.preferences.string(kDeviceDescription);
    info.append({QStringLiteral("model"), model ? QJsonValue(*model) : QJsonValue()});
    co_return OrderedJson(info);
}

// Posts one status of the call as a form. The arguments are taken by value because handleData()
// does not await the task: they must live in the coroutine's own frame after the caller has moved
// on.
QCoro::Task<> ArenaCallService::report(QString callId, QString secret, QString status,
                                       OrderedJson info)
{
    if (callId.isEmpty() || secret.isEmpty())
        co_return;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(m_services.platformHost);
    url.setPath(kReplyPath);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body =
        formField(QStringLiteral("call_id"), callId) + '&' +
        formField(QStringLiteral("secret"), secret) + '&' +
        formField(QStringLiteral("status"), status) + '&' +
        formField(QStringLiteral("info"), QString::fromUtf8(orderedObjectText(info)));
    // Reported once: a reply lost on the way is not sent again behind the caller's back.
    QNetworkReply *reply = postOnce(*m_network, request, body);
    // Comes back empty when the timeout passes before the reply has finished.
    const auto finished = co_await qCoro(reply, &QNetworkReply::finished, m_reportTimeout);
    if (!finished) {
        // Abandoned: the reply cleans itself up whenever it ends.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        // abort() emits finished() itself, so the clean-up has to be connected before this call.
        reply->abort();
        co_return;
    }
    reply->deleteLater();
}

// Stands in for the ring during quiet hours. Errors of the notifier are swallowed, so the caller
// can still send its report afterwards.
QCoro::Task<> ArenaCallService::quietNotification(QString callId, QString caller, QString what,
                                                  QString sessionId)
{
    DesktopNotifier *notifier = m_services.notifier;
    if (!notifier)
        co_return;
    DesktopNotifier::Notification notification;
    bool numeric = false;
    notification.id = callId.toLongLong(&numeric);
    // A numeric call id such as `42` is used as it is; another text is hashed with the fixed seed
    // 0, so the same call keeps the same notification id.
    if (!numeric)
        notification.id = static_cast<qint64>(qHash(callId, 0)); // the same in every run
    notification.title = QStringLiteral("📞 ") + caller + QStringLiteral(" te-a chemat în Arena");
    notification.body = QStringLiteral("în ") + what +
                        QStringLiteral(" — ore de liniște, n-a sunat. Atinge ca să intri.");
    // Names the room's session, so that a tap on the notification can be led to it.
    notification.payload =
        QString::fromUtf8(orderedObjectText({{QStringLiteral("type"), QStringLiteral("ARENA_ROOM")},
                                             {QStringLiteral("session_id"), sessionId}}));
    try {
        co_await notifier->initialise();
        co_await notifier->show(notification);
    } catch (...) {
    }
}

// Runs one message from check to ring. `data` is taken by value, because a reference could dangle
// once the coroutine has been suspended.
QCoro::Task<> ArenaCallService::handleData(Data data)
{
    if (!isCall(data))
        co_return;
    const QString callId = data.value(QStringLiteral("call_id"));
    const QString secret = data.value(QStringLiteral("secret"));
    const QString sessionId = data.value(QStringLiteral("session_id"));
    if (callId.isEmpty() || secret.isEmpty() || sessionId.isEmpty())
        co_return;
    const qint64 nowSeconds = now().toSecsSinceEpoch();
    const qint64 expiry = decimal(data.value(QStringLiteral("expires_at")))
                              .value_or(nowSeconds + kDefaultRingSeconds);
    // With `expires_at` 30 seconds ahead this is 30, and durationMs becomes 30000; without a
    // readable expiry it is 45, giving 45000.
    const qint64 remaining = expiry - nowSeconds;
    // A call that has expired, or has two seconds or less left, is dropped without a report.
    if (remaining <= 2)
        co_return;
    const QString caller = valueOr(data, QStringLiteral("caller"), QStringLiteral("Arena ZEL"));
    const QString what = valueOr(data, QStringLiteral("what"), QStringLiteral("Arena"));
    const bool test = data.value(QStringLiteral("test")) == QLatin1String("1");
    const std::optional<qint64> sentAt = decimal(data.value(QStringLiteral("sent_at")));
    QPointer<ArenaCallService> self(this);
    const OrderedJson info = co_await diagnostics(sentAt);
    if (!self)
        co_return;
    // A test call rings in quiet hours too, since the user asked to hear it. For a real one the
    // notification comes first and the `quiet` report after it.
    if (!test && inQuietHours()) {
        co_await quietNotification(callId, caller, what, sessionId);
        if (self)
            report(callId, secret, QStringLiteral("quiet"), info);
        co_return;
    }
    // Not awaited, so the ring does not wait for the network. It is sent before the presenter is
    // looked at, so `delivered` means that the message arrived, not that it rang.
    report(callId, secret, QStringLiteral("delivered"), info);
    IncomingCallPresenter *presenter = m_services.presenter;
    if (!presenter)
        co_return;
    IncomingCall call;
    call.id = QStringLiteral("arena-") + callId;
    call.callerName = test ? QStringLiteral("Apel de probă") : caller;
    call.appName = QStringLiteral("Velmora");
    call.subtitle = test ? QStringLiteral("Așa sună când te cheamă instructorul")
                         : QStringLiteral("te cheamă în ") + what;
    // Bounded so that an absurd expiry cannot overflow the milliseconds.
    call.durationMs = std::min<qint64>(remaining, 1'000'000'000) * 1000;
    call.missedSubtitle = QStringLiteral("Apel Arena pierdut — ") + what;
    call.extra = {{QStringLiteral("call_id"), callId},
                  {QStringLiteral("secret"), secret},
                  {QStringLiteral("session_id"), sessionId},
                  {QStringLiteral("caller"), caller}};
    // The key is present only on a test call; a real call has no `test` entry at all.
    if (test)
        call.extra.insert(QStringLiteral("test"), QStringLiteral("1"));
    try {
        // A presenter that fails ends the call quietly here; the `delivered` report has already
        // been started.
        co_await presenter->present(call);
    } catch (...) {
    }
}

} // namespace velmora
