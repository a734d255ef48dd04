/*
 * Matches a window's title bar to the user's light or dark setting for apps: the registry value is
 * read, mapped to a theme and passed to DWM as a flag. Without a value DWM is not called and the
 * title bar stays as it is.
 */
#include "title_bar_theme.h"

#include "registry.h"

#include <dwmapi.h>

namespace velmora::win {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD immersiveDarkModeAttribute = 20;

} // namespace

std::optional<DWORD> readAppsUseLightTheme()
{
    return readUserDword(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                         L"AppsUseLightTheme");
}

TitleBarTheme titleBarThemeFor(std::optional<DWORD> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return TitleBarTheme::unchanged;
    // Zero means dark; 1 and every other nonzero value mean light.
    return *appsUseLightTheme == 0 ? TitleBarTheme::dark : TitleBarTheme::light;
}

TitleBarTheme applyTitleBarTheme(HWND window, WindowAttributeSetter setter)
{
    const TitleBarTheme theme = titleBarThemeFor(readAppsUseLightTheme());
    if (theme == TitleBarTheme::unchanged)
        return theme;
    const BOOL dark = theme == TitleBarTheme::dark ? TRUE : FALSE;
    (setter ? setter : &DwmSetWindowAttribute)(window, immersiveDarkModeAttribute, &dark,
                                               sizeof(dark));
    // Tells which theme was chosen, not whether DWM accepted it.
    return theme;
}

} // namespace velmora::win
