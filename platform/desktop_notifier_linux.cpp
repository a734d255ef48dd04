/*
 * Creates the freedesktop notifier, which takes no tray, so the argument is ignored.
 */
#include "desktop_platform.h"
#include "platform/linux/freedesktop_notifier.h"

namespace velmora {

std::unique_ptr<DesktopNotifier> makeDesktopNotifier(TrayService &)
{
    return std::make_unique<FreedesktopNotifier>();
}

} // namespace velmora
