#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::win {

// Empty when the text is not valid UTF-16 (a lone surrogate, say).
std::string toUtf8(std::wstring_view text);

// The arguments after the program path, split by the system's own rules and converted to UTF-8;
// empty when the line cannot be split.
std::vector<std::string> entryArguments(const wchar_t *commandLine);

// The raw command line is searched, not the split arguments: a case-sensitive substring anywhere.
bool holdsHiddenSwitch(std::wstring_view commandLine);

} // namespace velmora::win
