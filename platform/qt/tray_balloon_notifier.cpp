#include "tray_balloon_notifier.h"

#include "platform/tray_service.h"

namespace velmora {

TrayBalloonNotifier::TrayBalloonNotifier(TrayService &tray)
    : m_tray(tray)
{}

QCoro::Task<bool> TrayBalloonNotifier::initialise()
{
    co_return m_tray.isAvailable();
}

// The balloon is plain text, so the texts go as they are.
QCoro::Task<bool> TrayBalloonNotifier::show(Notification notification)
{
    co_return m_tray.showMessage(notification.title, notification.body);
}

// A balloon needs no permission, only a tray to come from.
QCoro::Task<bool> TrayBalloonNotifier::permitted()
{
    co_return m_tray.isAvailable();
}

} // namespace velmora
