#include "desktop_platform.h"
#include "qt/registry_autostart.h"

namespace velmora {

std::unique_ptr<Autostart> makeAutostart()
{
    return std::make_unique<RegistryAutostart>();
}

} // namespace velmora
