#pragma once

#include "autostart.h"
#include "desktop_notifier.h"
#include "ring_sound.h"
#include "tray_service.h"

#include <memory>

namespace velmora {

// The desktop adapters of the system being built for; the build picks each factory's file
// (`*_linux.cpp` or `*_win.cpp`). makeAutostart lives in velmora_platform, makeRingSound in
// velmora_platform_media, the tray and the notifier in velmora_platform_gui.

std::unique_ptr<Autostart> makeAutostart();
std::unique_ptr<RingSound> makeRingSound();
std::unique_ptr<TrayService> makeTrayService();
// On Windows the notifications are balloons from `tray`, which must outlive the notifier.
std::unique_ptr<DesktopNotifier> makeDesktopNotifier(TrayService &tray);

} // namespace velmora
