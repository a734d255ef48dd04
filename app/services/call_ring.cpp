/*
 * Presents one call and sees it through to a single end. show() raises the window, starts the
 * sound and countdown and opens the dialog; later the countdown running out, a status given to
 * finish(), or the service calling close() ends it. These endings all pass through close(), whose
 * m_closed flag lets the first one win. A shared_ptr must already own the object when show() or
 * finish() runs, since both call shared_from_this().
 */
#include "call_ring.h"

#include "arena_call_service.h"
#include "call_screens.h"
#include "core/journey_log.h"
#include "desktop_call_service.h"
#include "platform/preferences.h"
#include "platform/window_service.h"

#include <algorithm>

namespace velmora {

CallRing::CallRing(DesktopCallService &service, Call call)
    : m_service(&service)
    , m_call(std::move(call))
    , m_secondsLeft(m_call.secondsLeft)
{
    m_countdown.setInterval(std::chrono::seconds(1));
    connect(&m_countdown, &QTimer::timeout, this, &CallRing::tick);
}

CallRing::~CallRing() = default;

QString CallRing::title() const
{
    return m_call.test ? QStringLiteral("Apel de probă")
                       : m_call.caller + QStringLiteral(" te sună");
}

QString CallRing::subtitle() const
{
    return m_call.test ? QStringLiteral("Așa sună când te cheamă echipa în Arena.")
                       : QStringLiteral("te cheamă în ") + m_call.what;
}

QString CallRing::answerLabel() const
{
    return m_call.test ? QStringLiteral("Răspunde") : QStringLiteral("Intră");
}

QString CallRing::countdownText() const
{
    return QStringLiteral("Sună încă %1 s").arg(std::max(m_secondsLeft, 0));
}

QCoro::Task<> CallRing::show()
{
    const std::shared_ptr<CallRing> self = shared_from_this();
    if (!m_call.quiet && m_service) {
        // The window steps are best effort: a call rings even where the window cannot rise.
        try {
            co_await m_service->showWindow();
        } catch (...) {
        }
        // The ring may have been closed while the window was rising. Going on would put the window
        // on top and start the sound after close() has had its turn, with nothing left to undo
        // them.
        if (m_closed || !m_service)
            co_return;
        try {
            m_service->services().window.setAlwaysOnTop(true);
            m_onTop = true;
        } catch (...) {
        }
        m_service->playSound();
    }
    if (m_closed || !m_service)
        co_return;
    m_countdown.start();
    CallScreens &screens = m_service->services().screens;
    // With no screen mounted the call still counts down to missed, just without a dialog.
    if (screens.hasScreen())
        m_dialog = screens.openRingDialog(*this);
}

void CallRing::tick()
{
    if (m_closed)
        return;
    // A start of 1000 becomes 999, and both 0 and -1 become 0, so a call listed with no time left
    // ends as missed on the first tick.
    m_secondsLeft = std::clamp(m_secondsLeft - 1, 0, 999);
    emit secondsLeftChanged(m_secondsLeft);
    if (m_secondsLeft <= 0)
        finish(QStringLiteral("missed"));
}

void CallRing::close()
{
    if (m_closed)
        return;
    // Set first, so that a second close() or finish() reached from the steps below returns at
    // once.
    m_closed = true;
    m_countdown.stop();
    if (!m_service)
        return;
    m_service->stopSound();
    // A quiet ring never set the flag, so it leaves the window as it is.
    if (m_onTop) {
        try {
            m_service->services().window.setAlwaysOnTop(false);
        } catch (...) {
        }
    }
    // By its own handle: a pop would close whatever was pushed above the dialog instead.
    if (m_dialog)
        m_service->services().screens.closeRingDialog(m_dialog);
    m_dialog.clear();
    // Last, because the service drops its reference here; the callers hold their own while this
    // runs.
    m_service->ringClosed(this);
}

QCoro::Task<> CallRing::finish(QString status)
{
    if (m_closed)
        co_return;
    const std::shared_ptr<CallRing> self = shared_from_this();
    close();
    if (!m_service)
        co_return;
    const qint64 callId = m_call.callId;
    qCDebug(journeyLog).noquote() << "ring ended" << callId << status;
    const int epoch = m_service->sessionEpoch();
    co_await m_service->reply(callId, status);
    // A sign-out during the post: the room or the test's mark would go to whoever is there now.
    if (!m_service || m_service->sessionEpoch() != epoch || status != QLatin1String("accepted"))
        co_return;
    const DesktopCallService::Services &services = m_service->services();
    if (m_call.test) {
        services.preferences.setString(kTestAnsweredKey, QString::number(callId));
        services.screens.showMessage(kTestConfirmation, std::chrono::seconds(4));
    } else if (m_call.sessionId > 0) {
        services.arena.openRoom(m_call.sessionId);
    }
}

} // namespace velmora
