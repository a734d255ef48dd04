#pragma once

#include "ui_engine.h"

namespace velmora::win {

// The program's whole life on Windows: one instance per session, the main window with the
// engine's view, and the message loop. Returns the process exit code.
int runHost(UiEngine &engine);

} // namespace velmora::win
