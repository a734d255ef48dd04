#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

namespace velmora {

class CallRing;

// What the call services need of the screens, for code that runs outside any screen. The widget
// side implements it on the global navigation key.
class CallScreens
{
public:
    virtual ~CallScreens() = default;

    // A screen is mounted: dialogs and messages have somewhere to go.
    virtual bool hasScreen() const = 0;
    // Opens the ring's modal dialog over the current screen; the handle closes exactly that
    // dialog later, whatever was pushed above it. Null when no dialog could be opened.
    virtual QPointer<QObject> openRingDialog(CallRing &ring) = 0;
    virtual void closeRingDialog(QObject *handle) = 0;
    // False when no screen is mounted.
    virtual bool showMessage(const QString &text, std::chrono::milliseconds duration) = 0;
    // Pushes the Arena room for the session; `closed` runs when the room screen closes. False
    // when no screen stack is ready yet.
    virtual bool openArenaRoom(qint64 sessionId, std::function<void()> closed) = 0;
};

} // namespace velmora
