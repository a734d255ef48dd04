/*
 * Matches the switch inside longer words too, so "--hidden-files" also counts.
 */
#include "command_line.h"

namespace velmora::win {

bool holdsHiddenSwitch(std::wstring_view commandLine)
{
    return commandLine.find(hiddenSwitch) != std::wstring_view::npos;
}

} // namespace velmora::win
