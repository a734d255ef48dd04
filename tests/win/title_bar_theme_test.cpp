// The title-bar decision from the user's "AppsUseLightTheme" in the prefix's registry. Wine's
// window manager attribute call is a stub, so a recorder stands in for it.
#include "platform/win/title_bar_theme.h"
#include "win_test.h"

using namespace velmora;

namespace {

// Relative to HKEY_CURRENT_USER. The tests write and delete the real AppsUseLightTheme value here,
// so whatever it held before the run is gone afterwards.
const wchar_t personalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// One call as the recorder saw it. The BOOL is copied out of the caller's pointer, which need not
// stay valid after the call.
struct AttributeCall
{
    HWND window;
    DWORD attribute;
    BOOL value;
    DWORD size;
};
// Shared by the recorder and the tests, which clear it just before each action so that the count
// belongs to the current case alone.
std::vector<AttributeCall> attributeCalls;

// Reads a BOOL through the pointer before anyone has looked at the size; the size is stored so
// that decisions() can compare it with sizeof(BOOL).
HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    attributeCalls.push_back({window, attribute, *static_cast<const BOOL *>(value), size});
    return S_OK;
}

void decisions()
{
    struct Case
    {
        const char *name;
        // nullopt stands for a deleted value, which is a different case from 0.
        std::optional<DWORD> value;
        win::TitleBarTheme theme;
    };
    const Case cases[] = {
        {"0 is dark", 0, win::TitleBarTheme::dark},
        {"1 is light", 1, win::TitleBarTheme::light},
        {"any other value is light", 7, win::TitleBarTheme::light},
        {"missing changes nothing", std::nullopt, win::TitleBarTheme::unchanged},
    };
    // The recorder only stores the handle, so a made-up one is enough to show that it is passed on
    // unchanged.
    HWND window = reinterpret_cast<HWND>(0x1234);
    for (const Case &item : cases) {
        test::beginCase(item.name);
        // Without this delete the "missing" case would still read the 7 written by the case before
        // it.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme");
        if (item.value)
            RegSetKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", REG_DWORD,
                            &*item.value, sizeof(DWORD));
        CHECK_EQ(win::readAppsUseLightTheme(), item.value);
        attributeCalls.clear();
        CHECK_EQ(win::applyTitleBarTheme(window, recordAttribute), item.theme);
        // Unchanged means no call at all; a call with FALSE would fail here.
        if (item.theme == win::TitleBarTheme::unchanged) {
            CHECK(attributeCalls.empty());
            continue;
        }
        CHECK_EQ(attributeCalls.size(), std::size_t(1));
        // A failed check only records and carries on, so the indexing below needs its own guard
        // against an empty list.
        if (attributeCalls.size() != 1)
            continue;
        CHECK(attributeCalls[0].window == window);
        CHECK_EQ(attributeCalls[0].attribute, DWORD(20));
        CHECK_EQ(attributeCalls[0].size, DWORD(sizeof(BOOL)));
        // The sense flips on the way: 0 in the registry must arrive as TRUE, while 1 and 7 must
        // arrive as FALSE.
        CHECK_EQ(attributeCalls[0].value, item.theme == win::TitleBarTheme::dark ? TRUE : FALSE);
    }

    test::beginCase("a value of another type is unreadable");
    // L"0" with its terminator takes four bytes, the same as a DWORD, so only the type tells this
    // value from a valid one.
    RegSetKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", REG_SZ, L"0",
                    sizeof(L"0"));
    attributeCalls.clear();
    CHECK_EQ(win::applyTitleBarTheme(window, recordAttribute), win::TitleBarTheme::unchanged);
    CHECK(attributeCalls.empty());
}

// A window whose message hook is the host's: every message goes through followThemeMessage.
LRESULT CALLBACK hookedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    win::followThemeMessage(window, message, lParam, recordAttribute);
    return DefWindowProcW(window, message, wParam, lParam);
}

void setAppsUseLightTheme(DWORD value)
{
    // Replaces the type along with the data, so the REG_SZ that decisions() leaves behind is gone
    // from the first hook case on.
    RegSetKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", REG_DWORD, &value,
                    sizeof(value));
}

void followsTheSettingWhenItChanges()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = hookedProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VelmoraThemeTest";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"theme", WS_OVERLAPPEDWINDOW, 0, 0,
                                  100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    CHECK(window != nullptr);

    struct Case
    {
        const char *name;
        DWORD lightTheme;
        UINT message;
        const wchar_t *setting;
        std::optional<BOOL> dark;
    };
    // The last three cases store 1 after a dark case. The setting really differs from the one last
    // applied, so a hook that reacted wrongly would leave a recorded call.
    const Case cases[] = {
        {"colourisation change to dark", 0, WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, TRUE},
        {"colourisation change to light", 1, WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, FALSE},
        {"immersive colour set change to dark", 0, WM_SETTINGCHANGE, L"ImmersiveColorSet", TRUE},
        {"another setting changes nothing", 1, WM_SETTINGCHANGE, L"intl", std::nullopt},
        {"a settings change without a name changes nothing", 1, WM_SETTINGCHANGE, nullptr,
         std::nullopt},
        {"an unrelated message changes nothing", 1, WM_SIZE, nullptr, std::nullopt},
    };
    for (const Case &item : cases) {
        test::beginCase(std::string("hook: ") + item.name);
        setAppsUseLightTheme(item.lightTheme);
        attributeCalls.clear();
        // The window belongs to this thread, so SendMessageW runs hookedProcedure directly and
        // returns when it is done; the recorder can be checked without pumping messages. A null
        // setting arrives as an lParam of 0.
        SendMessageW(window, item.message, 0, reinterpret_cast<LPARAM>(item.setting));
        if (!item.dark) {
            CHECK(attributeCalls.empty());
            continue;
        }
        CHECK_EQ(attributeCalls.size(), std::size_t(1));
        if (attributeCalls.size() == 1) {
            CHECK(attributeCalls[0].window == window);
            CHECK_EQ(attributeCalls[0].attribute, DWORD(20));
            CHECK_EQ(attributeCalls[0].value, *item.dark);
        }
    }
    DestroyWindow(window);
}

void realCallOnAWindow()
{
    test::beginCase("the window manager's own call");
    const DWORD dark = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", REG_DWORD, &dark,
                    sizeof(dark));
    HWND window = CreateWindowExW(0, L"STATIC", L"theme", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    CHECK(window != nullptr);
    // With no recorder passed, the default call is used. Only the returned decision is checked,
    // not how the title bar looks.
    CHECK_EQ(win::applyTitleBarTheme(window), win::TitleBarTheme::dark);
    DestroyWindow(window);
}

} // namespace

int wmain()
{
    decisions();
    followsTheSettingWhenItChanges();
    realCallOnAWindow();
    // Removes the 0 that realCallOnAWindow() leaves in the registry.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme");
    return test::finish();
}
