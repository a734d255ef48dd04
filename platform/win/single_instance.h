#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace velmora::win {

// Session-local, so each signed-in user runs their own instance.
std::wstring singleInstanceMutexName(std::wstring_view applicationId);

// Creates the named mutex owned by this process and keeps it until the process ends. False only
// when another instance already holds it; a mutex that cannot be created at all is no reason to
// refuse to start.
bool claimSingleInstance(const std::wstring &mutexName);

// The first instance marks its main window, so that a later start finds that window and no other
// program's window that happens to carry the same title. The toolkit names the window class, so
// the mark stands in for a class name of our own.
void markInstanceWindow(HWND window, std::wstring_view applicationId);
HWND findInstanceWindow(std::wstring_view applicationId, const wchar_t *title);

// Sent to the first instance's window after it was brought forward, so that the toolkit behind
// it updates its own idea of the window's state.
UINT activationMessage(std::wstring_view applicationId);

// Shows the running instance's window, restores it when minimised, brings it to the front and
// tells it so. False when that instance has no window yet; nothing is changed then.
bool bringRunningInstanceForward(std::wstring_view applicationId, const wchar_t *title);

} // namespace velmora::win
