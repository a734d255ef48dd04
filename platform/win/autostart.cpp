#include "autostart.h"

#include "registry.h"

#include <cstdint>

namespace velmora::win {
namespace {

const wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t approvalKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Windows tries an unquoted path at each blank in turn and starts the first program it finds
// (D:\My Apps\... would start a planted D:\My.exe), so a path with blanks is quoted.
std::wstring quotedIfBlank(const std::wstring &text)
{
    if (text.find_first_of(L" \t") == std::wstring::npos)
        return text;
    return L"\"" + text + L"\"";
}

// The first byte is the switch the start-up settings page flips: an odd value means the user
// turned the entry off. A record too short to hold it leaves the entry on.
bool approvalAllowsStart(const std::vector<std::uint8_t> &record)
{
    return record.size() < 2 || record.front() % 2 == 0;
}

} // namespace

void Autostart::configure(std::wstring name, std::wstring executablePath,
                          std::vector<std::wstring> arguments)
{
    m_name = std::move(name);
    m_commandLine = quotedIfBlank(executablePath);
    for (const std::wstring &argument : arguments)
        m_commandLine += L" " + quotedIfBlank(argument);
}

bool Autostart::isActive() const
{
    if (m_name.empty() || m_commandLine.empty())
        return false;
    const auto command = readUserString(runKey, m_name);
    if (!command || *command != m_commandLine)
        return false;
    const auto record = readUserBinary(approvalKey, m_name);
    return !record || approvalAllowsStart(*record);
}

bool Autostart::enable() const
{
    if (m_name.empty() || m_commandLine.empty())
        return false;
    // Twelve bytes as the settings page writes them: the switch (2 = on) and room for the time
    // of the last change, left zero.
    std::vector<std::uint8_t> record(12, 0);
    record[0] = 2;
    return writeUserString(runKey, m_name, m_commandLine) &&
           writeUserBinary(approvalKey, m_name, record);
}

bool Autostart::disable() const
{
    if (m_name.empty())
        return false;
    const bool runRemoved = deleteUserValue(runKey, m_name);
    const bool recordRemoved = deleteUserValue(approvalKey, m_name);
    return runRemoved && recordRemoved;
}

} // namespace velmora::win
