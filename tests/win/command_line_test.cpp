// The hidden switch as the host looks for it: anywhere in the raw command line, case-sensitive.
#include "platform/win/command_line.h"
#include "win_test.h"

using namespace velmora;

namespace {

// The switch is matched as plain text, not as a separate argument. It therefore counts inside a
// longer word and even as a folder name in the program's path, while a blank within it or
// different case breaks the match.
void hiddenSwitch()
{
    struct Case
    {
        const wchar_t *commandLine;
        bool hidden;
    };
    const Case cases[] = {
        {L"vel_mora.exe --hidden", true},
        {L"\"C:\\Program Files\\Velmora\\vel_mora.exe\" --hidden", true},
        {L"vel_mora.exe --other --hidden --more", true},
        {L"vel_mora.exe x--hiddenx", true},
        {L"C:\\--hidden\\vel_mora.exe", true},
        {L"vel_mora.exe --HIDDEN", false},
        {L"vel_mora.exe -hidden", false},
        {L"vel_mora.exe \"--hid den\"", false},
        {L"vel_mora.exe", false},
        {L"", false},
    };
    for (const Case &item : cases) {
        // Names the case by its command line, so a failure shows which text was misjudged.
        test::beginCase("hidden switch in " + test::utf8(item.commandLine));
        CHECK_EQ(win::holdsHiddenSwitch(item.commandLine), item.hidden);
    }
}

} // namespace

int wmain()
{
    hiddenSwitch();
    return test::finish();
}
