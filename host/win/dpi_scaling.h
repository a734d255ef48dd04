#pragma once

#include <windows.h>

namespace velmora::win {

// Windows' reference density: 96 dots per inch is a scale of 1.
double scaleForDpi(unsigned dpi);
// Logical pixels to physical ones, truncated toward zero.
int scaledToDpi(int logical, double scale);

// Lets Windows scale the caption and frame with the monitor; looked up at run time because
// older systems lack the call. True when it was found and called.
bool enableNonClientDpiScaling(HWND window);

} // namespace velmora::win
