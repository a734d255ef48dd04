#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora {

// The desktop's notification service: the freedesktop service over D-Bus on Linux, the tray
// balloon on Windows. Texts are plain text; an adapter whose service reads markup escapes them.
class DesktopNotifier
{
public:
    struct Notification
    {
        qint64 id = 0;
        QString title;
        QString body;
        QString payload; // handed back when the user activates it
    };

    virtual ~DesktopNotifier() = default;

    // False when no notification service can be reached.
    virtual QCoro::Task<bool> initialise() = 0;
    virtual QCoro::Task<bool> show(Notification notification) = 0;
    // The permission question of the platform: may this program show notifications?
    virtual QCoro::Task<bool> permitted() = 0;
};

} // namespace velmora
