#pragma once

#include "services/call_screens.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace velmora {

class NavigatorKey;

// The call services' way to the screens: the ring dialog, messages and the Arena room go to
// whatever stack the navigation key holds at that moment.
class StackCallScreens final : public CallScreens
{
public:
    // Pushes the Arena room on the current stack at once; `closed` runs when it closes.
    using RoomOpener = std::function<bool(qint64 sessionId, std::function<void()> closed)>;

    StackCallScreens(NavigatorKey &key, RoomOpener openRoom);

    bool hasScreen() const override;
    QPointer<QObject> openRingDialog(CallRing &ring) override;
    void closeRingDialog(QObject *handle) override;
    bool showMessage(const QString &text, std::chrono::milliseconds duration) override;
    bool openArenaRoom(qint64 sessionId, std::function<void()> closed) override;
    // Opens a room by `push` (which pushes its page at once) as the only room on the stack: a
    // room already open for the session stays and nothing is pushed; another one is closed.
    bool openRoom(qint64 sessionId, const std::function<bool()> &push);

private:
    NavigatorKey &m_key;
    RoomOpener m_openRoom;
    QPointer<QWidget> m_room;
    qint64 m_roomSession = 0;
};

} // namespace velmora
