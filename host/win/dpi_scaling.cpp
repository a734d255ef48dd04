/*
 * Turns a monitor's DPI into a scale factor, applies such a factor to lengths, and asks Windows to
 * scale a window's non-client area.
 */
#include "dpi_scaling.h"

namespace velmora::win {

double scaleForDpi(unsigned dpi)
{
    return dpi / 96.0;
}

int scaledToDpi(int logical, double scale)
{
    // At 144 DPI the scale is 1.5, so 1200 becomes 1800 and 15 becomes 22.
    return static_cast<int>(logical * scale);
}

bool enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return false;
    using EnableFunction = BOOL(WINAPI *)(HWND);
    const auto enable = reinterpret_cast<EnableFunction>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
    return enable != nullptr;
}

} // namespace velmora::win
