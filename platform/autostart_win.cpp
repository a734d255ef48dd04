/*
 * Selects the registry autostart adapter as the one makeAutostart returns.
 */
#include "desktop_platform.h"
#include "platform/qt/registry_autostart.h"

namespace velmora {

std::unique_ptr<Autostart> makeAutostart()
{
    return std::make_unique<RegistryAutostart>();
}

} // namespace velmora
