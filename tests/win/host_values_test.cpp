// The host's small decisions: DPI arithmetic, the hidden switch, the entry arguments, the names.
#include "command_line.h"
#include "dpi_scaling.h"
#include "host_identity.h"
#include "single_instance.h"
#include "ui_engine.h"
#include "win_test.h"

using namespace velmora;

namespace {

void dpiScaling()
{
    struct Case
    {
        unsigned dpi;
        int logical;
        int physical;
    };
    // The scale is dpi / 96. At 168 it is 1.75, so 10 becomes 17.5 and is cut to 17. At 120 it is
    // 1.25, so -7 becomes -8.75 and is cut to -8, where rounding down would give -9.
    const Case cases[] = {
        {96, 10, 10},
        {96, 1200, 1200},
        {144, 10, 15},
        {144, 1200, 1800},
        {144, 800, 1200},
        {120, 10, 12},
        {120, 800, 1000},
        {168, 10, 17},
        // Truncated toward zero, also left of the primary monitor.
        {120, -7, -8},
        {144, -10, -15},
    };
    for (const Case &item : cases) {
        test::beginCase("dpi " + std::to_string(item.dpi) + ", " + std::to_string(item.logical));
        CHECK_EQ(win::scaledToDpi(item.logical, win::scaleForDpi(item.dpi)), item.physical);
    }
}

// Looks at the raw line, unlike the argument splitting tested below, so quotes and word limits
// play no part in the outcome.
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
        test::beginCase("hidden switch in " + test::utf8(item.commandLine));
        CHECK_EQ(win::holdsHiddenSwitch(item.commandLine), item.hidden);
    }
}

// The program's name is dropped and the rest is split by the system's quoting rules and turned
// into UTF-8.
void entryArguments()
{
    struct Case
    {
        const char *name;
        const wchar_t *commandLine;
        std::vector<std::string> arguments;
    };
    // In the quoting case the line holds a\\"b c": two backslashes before a quote give one
    // backslash, and the quote still opens a blank-holding part, hence a\b c. The backslash in d\e
    // stands before no quote and stays as it is. A surrogate pair becomes one four-byte character.
    // A lone surrogate empties its argument but keeps its place, so "ok" is still the second.
    const Case cases[] = {
        {"program only", L"vel_mora.exe", {}},
        {"empty line", L"", {}},
        {"switch", L"vel_mora.exe --hidden", {"--hidden"}},
        {"quoted program and argument",
         L"\"C:\\Program Files\\vel_mora.exe\" \"Ana Maria\" b",
         {"Ana Maria", "b"}},
        {"system quoting rules", L"vel_mora.exe a\\\\\"b c\" d\\e", {"a\\b c", "d\\e"}},
        {"Romanian and emoji",
         L"vel_mora.exe \x0103\x00EE\x0219\x021B \xD83D\xDCDE",
         {"\xC4\x83\xC3\xAE\xC8\x99\xC8\x9B", "\xF0\x9F\x93\x9E"}},
        {"lone surrogate becomes empty", L"vel_mora.exe a\xD800z ok", {"", "ok"}},
    };
    for (const Case &item : cases) {
        test::beginCase(std::string("arguments: ") + item.name);
        CHECK_EQ(win::entryArguments(item.commandLine), item.arguments);
    }
    test::beginCase("arguments: no command line");
    // A null command line has to give an empty list, just as an empty one does.
    CHECK(win::entryArguments(nullptr).empty());
}

// Compares against literal text, so a change to a name or a path has to be made here as well.
void names()
{
    test::beginCase("names");
    CHECK_EQ(win::singleInstanceMutexName(win::applicationId),
             std::wstring(L"Local\\ro.velmora.desktop.vel_mora.single"));

    // The folder and asset names are joined with one backslash and stay relative. The entry point
    // and its arguments start empty, for the caller to fill in.
    const win::EngineProject project = win::engineProject(L"data", L"assets");
    CHECK_EQ(project.assetsPath, std::wstring(L"data\\assets"));
    CHECK_EQ(project.icuDataPath, std::wstring(L"data\\icudtl.dat"));
    CHECK_EQ(project.applicationLibraryPath, std::wstring(L"data\\app.so"));
    CHECK(project.entrypoint.empty());
    CHECK(project.entrypointArguments.empty());
}

} // namespace

int wmain()
{
    dpiScaling();
    hiddenSwitch();
    entryArguments();
    names();
    return test::finish();
}
