#pragma once

#include <windows.h>

#include <optional>

namespace velmora::win {

enum class TitleBarTheme
{
    unchanged,
    dark,
    light,
};

// "AppsUseLightTheme" of the current user; nothing when missing or not a DWORD.
std::optional<DWORD> readAppsUseLightTheme();

// 0 asks for dark, any other value for light; a missing value keeps the system's default.
TitleBarTheme titleBarThemeFor(std::optional<DWORD> appsUseLightTheme);

// The window manager's attribute setter, replaceable because Wine only stubs it.
using WindowAttributeSetter = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);

// Reads the user's choice and sets the immersive dark mode attribute to match.
TitleBarTheme applyTitleBarTheme(HWND window, WindowAttributeSetter setter = nullptr);

// The messages a top-level window gets when the user may have switched between light and dark:
// the colourisation change, and the settings change that names "ImmersiveColorSet".
bool isThemeChangeMessage(UINT message, LPARAM lParam);

// For a window's message hook: applies the theme again when the message is about it, and says
// what it did; nothing for any other message.
std::optional<TitleBarTheme> followThemeMessage(HWND window, UINT message, LPARAM lParam,
                                                WindowAttributeSetter setter = nullptr);

} // namespace velmora::win
