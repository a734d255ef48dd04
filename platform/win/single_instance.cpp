#include "single_instance.h"

namespace velmora::win {

namespace {

std::wstring propertyName(std::wstring_view applicationId)
{
    return std::wstring(applicationId) + L".window";
}

struct Search
{
    std::wstring property;
    const wchar_t *title;
    HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM parameter)
{
    auto *search = reinterpret_cast<Search *>(parameter);
    if (!GetPropW(window, search->property.c_str()))
        return TRUE;
    // The title names the page shown before the program's name: "Acasă — Velmora".
    wchar_t title[1024] = {};
    GetWindowTextW(window, title, static_cast<int>(std::size(title)));
    const std::wstring_view shown(title);
    const std::wstring suffix = L" \u2014 " + std::wstring(search->title);
    const bool named =
        shown == search->title || (shown.size() > suffix.size() && shown.ends_with(suffix));
    if (!named)
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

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

void markInstanceWindow(HWND window, std::wstring_view applicationId)
{
    SetPropW(window, propertyName(applicationId).c_str(), reinterpret_cast<HANDLE>(1));
}

HWND findInstanceWindow(std::wstring_view applicationId, const wchar_t *title)
{
    Search search{propertyName(applicationId), title};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

UINT activationMessage(std::wstring_view applicationId)
{
    return RegisterWindowMessageW((std::wstring(applicationId) + L".activate").c_str());
}

bool bringRunningInstanceForward(std::wstring_view applicationId, const wchar_t *title)
{
    HWND window = findInstanceWindow(applicationId, title);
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
    PostMessageW(window, activationMessage(applicationId), 0, 0);
    return true;
}

} // namespace velmora::win
