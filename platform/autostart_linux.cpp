/*
 * Selects the XDG autostart adapter as the one makeAutostart returns.
 */
#include "desktop_platform.h"
#include "platform/linux/xdg_autostart.h"

namespace velmora {

std::unique_ptr<Autostart> makeAutostart()
{
    return std::make_unique<XdgAutostart>();
}

} // namespace velmora
