#include "single_instance.h"

#include <windows.h>

namespace velmora::win {

std::wstring singleInstanceMutexName(std::wstring_view applicationId)
{
    return L"Local\\" + std::wstring(applicationId) + L".single";
}

bool claimSingleInstance(const std::wstring &mutexName)
{
    // The handle is deliberately never closed: the mutex must live exactly as long as this process.
    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, mutexName.c_str());
    return !(mutex && GetLastError() == ERROR_ALREADY_EXISTS);
}

bool bringRunningInstanceForward(const wchar_t *className, const wchar_t *title)
{
    HWND window = FindWindowW(className, title);
    if (!window)
        return false;
    // This process was just started by the user and may take the foreground; the running one may
    // not, unless we pass that right on, and it will want to activate itself once shown.
    DWORD owner = 0;
    if (GetWindowThreadProcessId(window, &owner) && owner)
        AllowSetForegroundWindow(owner);
    ShowWindow(window, SW_SHOWNORMAL);
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return true;
}

} // namespace velmora::win
