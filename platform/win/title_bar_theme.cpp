/*
 * Reads the user's light or dark choice from the registry, turns it into a theme and sets the
 * matching title-bar attribute. followThemeMessage filters a window's messages and then runs the
 * same path, so the choice is read afresh each time instead of being cached.
 */
#include "title_bar_theme.h"

#include "registry.h"

#include <dwmapi.h>

#include <string_view>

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
    return *appsUseLightTheme == 0 ? TitleBarTheme::dark : TitleBarTheme::light;
}

TitleBarTheme applyTitleBarTheme(HWND window, WindowAttributeSetter setter)
{
    const TitleBarTheme theme = titleBarThemeFor(readAppsUseLightTheme());
    if (theme == TitleBarTheme::unchanged)
        return theme;
    // Light writes FALSE rather than skipping the call, so a window made dark earlier turns back.
    // The attribute takes a four-byte BOOL; a bool would have the wrong size.
    const BOOL dark = theme == TitleBarTheme::dark ? TRUE : FALSE;
    (setter ? setter : &DwmSetWindowAttribute)(window, immersiveDarkModeAttribute, &dark,
                                               sizeof(dark));
    return theme;
}

bool isThemeChangeMessage(UINT message, LPARAM lParam)
{
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED)
        return true;
    // A settings change may come without a text, and a null lParam must not be read as one.
    if (message != WM_SETTINGCHANGE || !lParam)
        return false;
    return std::wstring_view(reinterpret_cast<const wchar_t *>(lParam)) == L"ImmersiveColorSet";
}

std::optional<TitleBarTheme> followThemeMessage(HWND window, UINT message, LPARAM lParam,
                                                WindowAttributeSetter setter)
{
    if (!isThemeChangeMessage(message, lParam))
        return std::nullopt;
    return applyTitleBarTheme(window, setter);
}

} // namespace velmora::win
