#pragma once

#include <string_view>

namespace velmora::win {

// The start-with-Windows entry passes it.
inline constexpr wchar_t hiddenSwitch[] = L"--hidden";

// The raw command line is searched, not the split arguments: a case-sensitive substring anywhere.
bool holdsHiddenSwitch(std::wstring_view commandLine);

} // namespace velmora::win
