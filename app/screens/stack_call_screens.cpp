#include "stack_call_screens.h"

#include "kit/navigator_key.h"
#include "kit/screen_stack.h"
#include "ring_dialog.h"

namespace velmora {

StackCallScreens::StackCallScreens(NavigatorKey &key, RoomOpener openRoom)
    : m_key(key)
    , m_openRoom(std::move(openRoom))
{}

bool StackCallScreens::hasScreen() const
{
    return m_key.hasScreen();
}

QPointer<QObject> StackCallScreens::openRingDialog(CallRing &ring)
{
    ScreenStack *stack = m_key.stack();
    if (!stack || !m_key.hasScreen())
        return {};
    auto *dialog = new RingDialog(ring);
    // Not dismissible: only the dialog's own buttons, the countdown or the poll end a call.
    stack->showModal(dialog, ScreenStack::RouteKind::dialog, false);
    // A page or a dialog that arrives while it rings must not hide the only way to answer.
    stack->keepOnTop(dialog);
    return QPointer<QObject>(dialog);
}

void StackCallScreens::closeRingDialog(QObject *handle)
{
    auto *dialog = qobject_cast<QWidget *>(handle);
    if (!dialog)
        return;
    if (ScreenStack *stack = ScreenStack::of(dialog))
        stack->close(dialog);
}

bool StackCallScreens::showMessage(const QString &text, std::chrono::milliseconds duration)
{
    return m_key.showMessage(text, duration);
}

bool StackCallScreens::openArenaRoom(qint64 sessionId, std::function<void()> closed)
{
    if (!m_openRoom)
        return false;
    return openRoom(sessionId, [&] { return m_openRoom(sessionId, std::move(closed)); });
}

bool StackCallScreens::openRoom(qint64 sessionId, const std::function<bool()> &push)
{
    ScreenStack *stack = m_key.stack();
    if (!stack)
        return false;
    // One room at a time: a room left under another keeps its camera and microphone live.
    if (m_room && stack->contains(m_room)) {
        if (m_roomSession == sessionId)
            return true;
        stack->close(m_room);
    }
    QWidget *below = stack->currentPage();
    if (!push())
        return false;
    QWidget *room = stack->currentPage();
    m_room = room != below ? room : nullptr;
    m_roomSession = sessionId;
    return true;
}

} // namespace velmora
