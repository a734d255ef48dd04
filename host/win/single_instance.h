#pragma once

#include <string>
#include <string_view>

namespace velmora::win {

// Session-local, so each signed-in user runs their own instance.
std::wstring singleInstanceMutexName(std::wstring_view applicationId);

// Creates the named mutex owned by this process and keeps it until the process ends. False only
// when another instance already holds it; a mutex that cannot be created at all is no reason to
// refuse to start.
bool claimSingleInstance(const std::wstring &mutexName);

// Shows the running instance's window, restores it when minimised and brings it to the front.
// False when that instance has no window yet; nothing is changed then.
bool bringRunningInstanceForward(const wchar_t *className, const wchar_t *title);

} // namespace velmora::win
