#pragma once

#include <array>
#include <optional>
#include <string>

namespace velmora::win {

// The installer's silent switches, in the order it is given them.
inline constexpr std::array<const wchar_t *, 4> installerSwitches{
    L"/SILENT", L"/SUPPRESSMSGBOXES", L"/NORESTART", L"/CLOSEAPPLICATIONS"};

// The installer's command line: its path as the first word, then the switches. The first word is
// read verbatim up to the next double quote (no backslash escapes), so the path is always quoted
// as it is; nothing when it holds a double quote, which no Windows file name can.
std::optional<std::wstring> installerCommandLine(const std::wstring &path);

// Starts the installer at `path` (run as named, never searched for) with the switches and returns
// once the process exists, without waiting for it to end. On failure `error`, when given, gets
// the system's message.
bool startInstaller(const std::wstring &path, std::wstring *error);

} // namespace velmora::win
