// vel_mora's Windows start steps around a plain window in place of the toolkit's: the
// single-instance claim and bring-forward, the console, the hidden switch and the window's mark,
// with the same modules and in the same order as the host. Each event is appended to the file
// named by VELMORA_PROBE_REPORT.
#include "platform/win/command_line.h"
#include "platform/win/console_attach.h"
#include "platform/win/single_instance.h"

#include <windows.h>

#include <fstream>
#include <string>

using namespace velmora;

namespace {

const std::wstring applicationId = VELMORA_APP_ID_W;
const wchar_t windowTitle[] = L"Velmora";
UINT activation = 0;

void report(const std::string &event)
{
    wchar_t path[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"VELMORA_PROBE_REPORT", path, MAX_PATH))
        return;
    std::ofstream(path, std::ios::app) << event << "\n";
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == activation && activation) {
        report("activated");
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int wmain()
{
    if (!win::claimSingleInstance(win::singleInstanceMutexName(applicationId))) {
        report(win::bringRunningInstanceForward(applicationId, windowTitle) ? "brought forward"
                                                                            : "no window");
        return 0;
    }
    win::attachConsole(win::systemConsoleCalls(), [] { report("resync"); });
    report(std::string("console ") + (GetConsoleWindow() ? "open" : "none") +
           (IsDebuggerPresent() ? " debugged" : ""));

    activation = win::activationMessage(applicationId);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VelmoraProbeWindow";
    RegisterClassW(&windowClass);
    HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, windowTitle, WS_OVERLAPPEDWINDOW, 10, 10, 400,
                        300, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return 1;
    win::markInstanceWindow(window, applicationId);
    if (!win::holdsHiddenSwitch(GetCommandLineW()))
        ShowWindow(window, SW_SHOWNORMAL);
    report("window");

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    report("ended");
    return 0;
}
