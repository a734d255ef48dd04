/*
 * Keeps the program running behind a closed window and turns the server's call list into rings.
 * initWindow() sets up window, tray and autostart; start() registers the device and starts the
 * timer, whose ticks go through poll(), pollOnce() and incoming() to a CallRing held in m_ring.
 * The ring calls back into reply(), playSound(), stopSound() and ringClosed(), the last of which
 * frees the slot for the next call. Since these steps are coroutines that can outlive a sign-out,
 * a quit or the object itself, they check m_sessionEpoch, m_quitting or a QPointer after waiting.
 */
#include "desktop_call_service.h"

#include "arena_call_service.h"
#include "call_ring.h"
#include "call_screens.h"
#include "core/api_client.h"
#include "core/journey_log.h"
#include "core/json_fields.h"
#include "core/session.h"
#include "platform/app_version.h"
#include "platform/autostart.h"
#include "platform/known_folders.h"
#include "platform/preferences.h"
#include "platform/ring_sound.h"
#include "platform/system_name.h"
#include "platform/tray_service.h"
#include "platform/window_service.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSaveFile>
#include <QSysInfo>

#include <cmath>

namespace velmora {

namespace {

const QString kAutostartKey = QStringLiteral("win_autostart");
const QString kHideHintShown = QStringLiteral("win_hide_hint_shown");
const QString kRingAsset = QStringLiteral(":/assets/desktop/ring.wav");
constexpr auto kHintDuration = std::chrono::seconds(8);

// Larger magnitudes lose integer precision in a JSON number.
// A value shown as text: texts as they are, anything else in its ordinary written form.
QString textOf(const QJsonValue &value, const QString &fallback)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return fallback;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        if (const std::optional<qint64> whole = json::wholeNumber(value))
            return QString::number(*whole);
        // Seventeen significant digits are enough to tell any two doubles apart, at the price of
        // long forms: 0.1 is written 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return QString::fromUtf8(jsonText(value));
    }
}

// Turns any exception from a platform call into the fallback value. Callers must name T
// themselves, because it cannot be deduced from a lambda through std::function.
template<typename T> T guarded(const std::function<T()> &action, T fallback)
{
    try {
        return action();
    } catch (...) {
        return fallback;
    }
}

QString operatingSystemModel()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Windows ") + QSysInfo::productVersion();
#else
    return QSysInfo::productType() == QLatin1String("windows")
               ? QStringLiteral("Windows ") + QSysInfo::productVersion()
               : QSysInfo::prettyProductName();
#endif
}

} // namespace

std::optional<CallRecord> CallRecord::fromJson(const QJsonObject &record)
{
    const std::optional<qint64> id = json::wholeNumber(record.value(QStringLiteral("call_id")));
    if (!id)
        return std::nullopt;
    CallRecord call;
    call.callId = *id;
    // A room or a time left that is not a number must not keep the call from ringing.
    call.sessionId = json::wholeNumber(record.value(QStringLiteral("session_id"))).value_or(0);
    const QJsonValue left = record.value(QStringLiteral("left"));
    // Clamped before the cast, so the value fits an int, then rounded down: 12.9 gives 12, -0.5
    // gives -1 and 5000 gives 1000. A missing or non-numeric value leaves the default of 45.
    if (left.isDouble() && std::isfinite(left.toDouble()))
        call.secondsLeft = static_cast<int>(std::floor(std::clamp(left.toDouble(), -1.0, 1000.0)));
    call.caller = textOf(record.value(QStringLiteral("caller")), QStringLiteral("Arena ZEL"));
    call.what = textOf(record.value(QStringLiteral("what")), QStringLiteral("Arena"));
    const QJsonValue test = record.value(QStringLiteral("test"));
    // Only a JSON true marks a test; 1 or the text "true" gives an ordinary call.
    call.test = test.isBool() && test.toBool();
    return call;
}

std::optional<QList<CallRecord>> CallRecord::listFrom(const QJsonObject &answer)
{
    // None and an empty list mean different things to pollOnce(): none leaves a current ring
    // alone, while an empty list closes it because the server no longer names the call.
    if (!ApiClient::succeeded(answer))
        return std::nullopt;
    const QJsonValue data = answer.value(QStringLiteral("data"));
    if (!data.isObject())
        return std::nullopt;
    const QJsonValue calls = data.toObject().value(QStringLiteral("calls"));
    if (!calls.isArray() && !calls.isNull() && !calls.isUndefined())
        return std::nullopt;
    QList<CallRecord> records;
    // A null or missing "calls" turns into an empty array here, so the loop does not run.
    for (const QJsonValue &element : calls.toArray()) {
        // A record without a usable id is passed over; it must not hold up the others.
        const std::optional<CallRecord> record =
            element.isObject() ? CallRecord::fromJson(element.toObject()) : std::nullopt;
        if (record)
            records.append(*record);
    }
    return records;
}

DesktopCallService::DesktopCallService(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_pollTimer.setTimerType(Qt::CoarseTimer);
    m_pollTimer.setInterval(m_services.pollInterval);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { poll(); });
}

DesktopCallService::~DesktopCallService()
{
    // The ring's QPointer to this object is still set at this point, so close() can stop the
    // sound, lower the window and close the dialog through the service.
    closeRing();
}

bool DesktopCallService::isHiddenStart(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--hidden"));
}

QCoro::Task<> DesktopCallService::initWindow(QStringList arguments)
{
    WindowService &window = m_services.window;
    const bool hidden = isHiddenStart(arguments);
    WindowService::Options options;
    options.size = QSize(1200, 800);
    options.minimumSize = QSize(420, 560);
    options.centre = true;
    options.title = QStringLiteral("Velmora");
    // Applied before show(), so the window first appears with its final size, place and title.
    window.applyOptions(options);
    if (!hidden) {
        window.show();
        window.focus();
    }
    // From here a close request no longer ends the program; onWindowClose() chooses between hiding
    // and minimising, and quit() lifts the hold.
    window.setPreventClose(true);
    connect(&window, &WindowService::closeRequested, this, [this] { onWindowClose(); });
    connect(&window, &WindowService::sessionEnding, this, [this] { quit(); });
    initTray();
    initAutostart();
    co_return;
}

void DesktopCallService::initTray()
{
    TrayService *tray = m_services.tray;
    if (!tray)
        return;
    connect(tray, &TrayService::leftClicked, this, [this] { showWindow(); });
    connect(tray, &TrayService::menuEntryChosen, this, [this](const QString &key) {
        if (key == QLatin1String("open"))
            showWindow();
        else if (key == QLatin1String("quit"))
            quit();
    });
    try {
        // An icon shown before the panel's tray starts (a start at sign-in) is taken in later:
        // it needs its menu from the start. Each close asks whether a tray has it by then.
        const QString icon = QDir(m_services.assetFolder).filePath(QStringLiteral("tray.ico"));
        tray->setIcon(icon);
        if (!tray->isShown() || !tray->setToolTip(kTrayToolTip))
            return;
        tray->setMenu({
            {QStringLiteral("open"), QStringLiteral("Deschide Velmora")},
            {QString(), QString()},
            {QStringLiteral("quit"), QStringLiteral("Ieșire (nu mai sună apelurile)")},
        });
    } catch (...) {
    }
}

void DesktopCallService::initAutostart()
{
    Autostart *autostart = m_services.autostart;
    if (!autostart || m_services.executablePath.isEmpty())
        return;
    try {
        // The argument is the one isHiddenStart() looks for, so a start with the OS leaves the
        // window unshown.
        autostart->configure(QStringLiteral("Velmora"), m_services.executablePath,
                             {QStringLiteral("--hidden")});
        // No stored choice counts as yes. The system entry is touched only when it differs from
        // the choice, so an unchanged setting writes nothing.
        const bool wanted = m_services.preferences.boolean(kAutostartKey).value_or(true);
        if (autostart->isActive() != wanted) {
            if (wanted)
                autostart->enable();
            else
                autostart->disable();
        }
    } catch (...) {
    }
}

bool DesktopCallService::trayHere() const
{
    TrayService *tray = m_services.tray;
    // A query that throws counts as no tray, which makes closing minimise the window instead of
    // hiding it out of reach.
    return tray && guarded<bool>([tray] { return tray->isShown() && tray->isAvailable(); }, false);
}

bool DesktopCallService::autostartOn() const
{
    if (!m_services.autostart)
        return false;
    return guarded<bool>([this] { return m_services.autostart->isActive(); }, false);
}

QCoro::Task<> DesktopCallService::setAutostart(bool on)
{
    // Stored first, and even when the system entry cannot be changed: initAutostart() compares the
    // two at the next start and tries again.
    m_services.preferences.setBoolean(kAutostartKey, on);
    if (Autostart *autostart = m_services.autostart) {
        guarded<bool>([&] { return on ? autostart->enable() : autostart->disable(); }, false);
    }
    co_return;
}

QCoro::Task<> DesktopCallService::onWindowClose()
{
    // A close request that comes once quit() has begun must not hide or minimise the window being
    // destroyed.
    if (m_quitting)
        co_return;
    WindowService &window = m_services.window;
    // Without a tray host a hidden window could never be brought back: keep it on the task bar.
    if (!trayHere()) {
        window.minimize();
        // This notice appears at most once per run, held in a member, whereas the tray hint below
        // is remembered in the preferences across runs.
        if (!m_noTrayNoticeShown) {
            m_noTrayNoticeShown = true;
            m_services.screens.showMessage(kNoTrayNotice, kHintDuration);
        }
        co_return;
    }
    window.hide();
    // The preference is optional, so a value never stored also differs from true and brings the
    // hint.
    if (m_services.preferences.boolean(kHideHintShown) != true) {
        m_services.preferences.setBoolean(kHideHintShown, true);
        // A message on a window just hidden would go unread, so it is kept for the next
        // showWindow().
        m_hintPending = true;
    }
}

QCoro::Task<> DesktopCallService::showWindow()
{
    WindowService &window = m_services.window;
    window.show();
    // If the state cannot be read, the window is taken as not minimised and restore() is skipped.
    if (guarded<bool>([&window] { return window.isMinimized(); }, false))
        window.restore();
    window.focus();
    // The hint names the icon: it waits while no tray holds one.
    if (m_hintPending && trayHere()) {
        m_hintPending = false;
        m_services.screens.showMessage(kHideHint, kHintDuration);
    }
    co_return;
}

QCoro::Task<> DesktopCallService::quit()
{
    if (m_quitting)
        co_return;
    // Set before any other step: it blocks new polls, makes a waiting pollOnce() stale and turns
    // onWindowClose() away while the teardown runs.
    m_quitting = true;
    m_pollTimer.stop();
    // No status for a call that rings now: the server hears nothing from this device.
    closeRing();
    // Closing a ring already stops the sound; this also covers a quit with no ring in the slot.
    stopSound();
    if (TrayService *tray = m_services.tray) {
        try {
            tray->remove();
        } catch (...) {
        }
    }
    // The hold on closing is lifted before the window is destroyed, so it cannot get in the way.
    m_services.window.setPreventClose(false);
    m_services.window.destroy();
    co_return;
}

void DesktopCallService::endSession()
{
    // A pollOnce() or CallRing::finish() still waiting compares its saved number with this one and
    // drops its remaining steps.
    ++m_sessionEpoch;
    closeRing();
}

void DesktopCallService::closeRing()
{
    // A copy: closing clears the slot, which must not free the ring while it closes.
    if (const std::shared_ptr<CallRing> ring = m_ring)
        ring->close();
}

void DesktopCallService::start()
{
    // Runs on each call to start(), before the check, so a repeated start registers the device
    // again while the timer is left as it is.
    registerDevice();
    if (m_started || m_quitting)
        return;
    m_started = true;
    m_pollTimer.start();
    // The first poll goes out now instead of one interval later, 4 seconds by default.
    poll();
}

QCoro::Task<> DesktopCallService::registerDevice()
{
    QPointer<DesktopCallService> self(this);
    const bool signedIn = co_await m_services.session.isLoggedIn();
    // The object may have been destroyed during the wait, so self is tested before any member is
    // used; the same holds after the device id is read.
    if (!self || !signedIn)
        co_return;
    QString version;
    if (AppVersion *appVersion = m_services.appVersion) {
        version = guarded<QString>(
            [appVersion] {
                // Version 1.2.0 with build 7 is sent as "1.2.0+7". If either query throws, the
                // field stays empty and the registration still goes out.
                return appVersion->version() + u'+' + QString::number(appVersion->buildNumber());
            },
            QString());
    }
    const QString deviceId = co_await m_services.session.deviceId();
    if (!self)
        co_return;
    const OrderedJson body{
        {QStringLiteral("device_id"), deviceId},
        {QStringLiteral("fcm_token"), QString()},
        {QStringLiteral("platform"), systemName()},
        {QStringLiteral("app_version"), version},
        {QStringLiteral("capabilities"), QStringLiteral("arena_call_poll")},
    };
    const QString route = QStringLiteral("auth/register-device");
    co_await m_services.api.post(route, body);
}

QCoro::Task<> DesktopCallService::poll()
{
    // Ticks that fall in a slow round are dropped, not queued. A round ends once a ring is
    // presented, not when the call ends, so polling goes on during a ring and can notice that the
    // server withdrew it.
    if (m_pollBusy || m_quitting)
        co_return;
    m_pollBusy = true;
    QPointer<DesktopCallService> self(this);
    try {
        co_await pollOnce();
    } catch (...) {
    }
    if (self)
        m_pollBusy = false;
}

QCoro::Task<> DesktopCallService::pollOnce()
{
    QPointer<DesktopCallService> self(this);
    const int epoch = m_sessionEpoch;
    // A sign-out, a quit or the end of this object while a step waited: what was read is stale.
    const auto stale = [&self, epoch] {
        // self comes first: once the object is gone, the other two members must not be read.
        return !self || self->m_quitting || self->m_sessionEpoch != epoch;
    };
    const bool signedIn = co_await m_services.session.isLoggedIn();
    if (stale())
        co_return;
    if (!signedIn) {
        closeRing();
        co_return;
    }
    const QString route = QStringLiteral("me/calls");
    const QJsonObject answer = co_await m_services.api.get(route);
    qCDebug(journeyLog) << "call polled";
    if (stale())
        co_return;
    const std::optional<QList<CallRecord>> listedRecords = CallRecord::listFrom(answer);
    // Recorded before the failure check, so the diagnostics also show answers that held no usable
    // list.
    m_lastPoll = {QDateTime::currentDateTime(), listedRecords.has_value(),
                  listedRecords ? int(listedRecords->size()) : 0,
                  answer.value(QStringLiteral("message")).toString()};
    if (!listedRecords)
        co_return;
    const QList<CallRecord> &records = *listedRecords;
    QSet<qint64> listed;
    for (const CallRecord &record : records)
        listed.insert(record.callId);
    // The server has dropped the ringing call, so it stops here without a status being posted.
    if (m_ring && !listed.contains(m_ring->call().callId))
        closeRing();
    // One ring at a time. Other listed calls are not marked as seen, so they keep their turn: with
    // 7 and 8 listed, 7 rings first; once it has ended, a later poll skips 7 and rings 8 if it is
    // still listed.
    if (m_ring)
        co_return;
    for (const CallRecord &record : records) {
        if (m_seen.contains(record.callId))
            continue;
        // Marked before it is presented, so a call rings once at most, even if presenting it fails
        // or the server goes on listing it.
        m_seen.insert(record.callId);
        const CallRecord call = record;
        co_await incoming(call);
        co_return;
    }
}

QCoro::Task<> DesktopCallService::incoming(CallRecord call)
{
    QPointer<DesktopCallService> self(this);
    WindowService &window = m_services.window;
    // Both states are read before the ring raises the window; read afterwards, "via" would tell of
    // the raised window and not of how the call found it.
    const bool visible = guarded<bool>([&window] { return window.isVisible(); }, false);
    const bool focused = guarded<bool>([&window] { return window.isFocused(); }, false);
    // Read once, so the report to the server and the ring agree even if the quiet hours begin or
    // end in between.
    const bool quiet = m_services.arena.inQuietHours();
    QString version;
    if (AppVersion *appVersion = m_services.appVersion)
        version = guarded<QString>([appVersion] { return appVersion->version(); }, QString());
    OrderedJson info{
        {QStringLiteral("via"),
         visible && focused ? QStringLiteral("win") : QStringLiteral("win_bg")},
        {QStringLiteral("app"), version},
        {QStringLiteral("model"), operatingSystemModel()},
    };
    if (quiet)
        info.append({QStringLiteral("quiet"), true});

    CallRing::Call ringCall;
    ringCall.callId = call.callId;
    ringCall.caller = call.caller;
    ringCall.secondsLeft = call.secondsLeft;
    ringCall.quiet = quiet;
    ringCall.sessionId = call.sessionId;
    ringCall.test = call.test;
    ringCall.what = call.what;
    auto ring = std::make_shared<CallRing>(*this, ringCall);
    // The slot is filled before the first wait, so a sign-out, a quit or a newer poll can find
    // this ring and close it while it is still being shown.
    m_ring = ring;
    // Not awaited: the ring should not be held up by the network.
    reply(call.callId, QStringLiteral("delivered"), info);
    try {
        co_await ring->show();
    } catch (...) {
        // A ring that could not be presented must not hold the slot: later calls would never ring.
        ring->close();
        co_return;
    }
    // A ring closed while it was being shown is not announced, so ringEnded can come without a
    // ringShown before it.
    if (self && !ring->isClosed())
        emit ringShown(call.callId);
}

QCoro::Task<> DesktopCallService::reply(qint64 callId, QString status,
                                        std::optional<OrderedJson> info)
{
    // The body for call 7 starts from call_id 7 and its status; "info" is added as a nested object
    // only when given, which here is the "delivered" report.
    QByteArray body = orderedObjectText(
        {{QStringLiteral("call_id"), callId}, {QStringLiteral("status"), status}});
    if (info)
        body = withMemberText(body, QStringLiteral("info"), orderedObjectText(*info));
    const QString route = QStringLiteral("me/calls");
    co_await m_services.api.postJson(route, body);
}

bool DesktopCallService::playSound()
{
    RingSound *sound = m_services.sound;
    if (!sound)
        return false;
    try {
        // The sound is copied out of the program's resources on the first play and the path is
        // reused afterwards. The path is kept only after a successful commit, so a failed copy is
        // tried again at the next ring.
        if (m_soundPath.isEmpty()) {
            const QString folder = m_services.folders.applicationSupport();
            if (folder.isEmpty() || !QDir().mkpath(folder))
                return false;
            const QString path =
                QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("ring.wav")));
            QFile asset(kRingAsset);
            if (!asset.open(QIODevice::ReadOnly))
                return false;
            // QSaveFile writes to a temporary file and puts it in place on commit, so a failed
            // write leaves no half-written sound under the final name.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(asset.readAll()) < 0 ||
                !file.commit())
                return false;
            m_soundPath = path;
        }
        const bool playing = sound->play(m_soundPath);
        qCDebug(journeyLog) << (playing ? "ring sound started" : "ring sound failed");
        return playing;
    } catch (...) {
        // The ring ignores this result: a call without sound still shows its dialog and counts
        // down.
        return false;
    }
}

void DesktopCallService::stopSound()
{
    if (RingSound *sound = m_services.sound) {
        try {
            sound->stop();
        } catch (...) {
        }
    }
}

void DesktopCallService::ringClosed(CallRing *ring)
{
    // Only the ring in the slot may empty it; a late call from an earlier ring must not drop the
    // current one.
    if (!ring || m_ring.get() != ring)
        return;
    // Taken before the reset, which may release the ring.
    const qint64 id = ring->call().callId;
    // The ring may still be finishing: its own steps hold it until they end.
    m_ring.reset();
    // Sent after the slot is empty, so a listener that asks for currentRing() gets null.
    emit ringEnded(id);
}

} // namespace velmora
