#pragma once

#include <string>
#include <vector>

namespace velmora::win {

// The start-with-Windows entry as Windows itself reads it: a value under the current user's Run
// key and its record under Explorer's StartupApproved key, where the start-up settings page keeps
// the user's on/off switch.
class Autostart
{
public:
    void configure(std::wstring name, std::wstring executablePath,
                   std::vector<std::wstring> arguments);

    // Empty until configured.
    const std::wstring &commandLine() const { return m_commandLine; }

    // The Run value holds exactly this command line and the user has not switched it off.
    bool isActive() const;
    bool enable() const;
    // Removes both values; true also when there was nothing to remove.
    bool disable() const;

private:
    std::wstring m_name;
    std::wstring m_commandLine;
};

} // namespace velmora::win
