/*
 * Creates the balloon notifier on the caller's tray and hands over its ownership.
 */
#include "desktop_platform.h"
#include "platform/qt/tray_balloon_notifier.h"

namespace velmora {

std::unique_ptr<DesktopNotifier> makeDesktopNotifier(TrayService &tray)
{
    return std::make_unique<TrayBalloonNotifier>(tray);
}

} // namespace velmora
