/*
 * Turns the Windows command line into UTF-8 arguments and looks for the hidden-start switch in its
 * raw text.
 */
#include "command_line.h"

#include "host_identity.h"

#include <windows.h>

#include <shellapi.h>

namespace velmora::win {

std::string toUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    // The first call only measures. With an explicit length no terminator is counted, and the flag
    // makes malformed text fail with 0 instead of being replaced.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, result.data(), size,
                            nullptr, nullptr) != size)
        return {};
    return result;
}

std::vector<std::string> entryArguments(const wchar_t *commandLine)
{
    if (!commandLine)
        return {};
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments)
        return {};
    std::vector<std::string> result;
    // Index 0 is the program path. An argument that fails to convert stays as an empty string, so
    // the others keep their positions.
    for (int index = 1; index < count; ++index)
        result.push_back(toUtf8(arguments[index]));
    // The system returns the pointers and strings as one block, so a single free releases both.
    LocalFree(arguments);
    return result;
}

bool holdsHiddenSwitch(std::wstring_view commandLine)
{
    return commandLine.find(hiddenSwitch) != std::wstring_view::npos;
}

} // namespace velmora::win
