/*
 * Builds the tray service without a QObject parent, so the returned pointer alone owns it.
 */
#include "desktop_platform.h"
#include "platform/qt/system_tray_service.h"

namespace velmora {

std::unique_ptr<TrayService> makeTrayService()
{
    return std::make_unique<SystemTrayService>();
}

} // namespace velmora
