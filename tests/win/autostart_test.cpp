// The start-with-Windows entry in the registry of the test's own Wine prefix, written and read
// with the raw registry calls, as Windows and its start-up settings page would.
#include "platform/win/autostart.h"
#include "win_test.h"

#include <cstdint>

using namespace velmora;

namespace {

// Written out here rather than taken from the code under test, so a wrong key there makes the
// checks fail.
const wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t approvalKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// Holds no blanks, so the expected command line below is this path, unquoted, followed by the
// switch.
const wchar_t program[] = L"C:\\Users\\ana\\AppData\\Local\\Programs\\Velmora\\vel_mora.exe";
const wchar_t commandLine[] =
    L"C:\\Users\\ana\\AppData\\Local\\Programs\\Velmora\\vel_mora.exe --hidden";

using Bytes = std::vector<std::uint8_t>;

// The size is in bytes and includes the terminating null, as REG_SZ expects: five characters are
// stored as 12 bytes.
void setRun(const std::wstring &value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, runKey, L"Velmora", REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Writes the record as given, whatever its length, so that short and empty records can be tried
// too.
void setApproval(const Bytes &record)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, approvalKey, L"Velmora", REG_BINARY, record.data(),
                    static_cast<DWORD>(record.size()));
}

// Deleting a value that is absent only returns an error, which is ignored, so this also works on a
// fresh prefix.
void clear()
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"Velmora");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, approvalKey, L"Velmora");
}

// The raw value, its type and bytes; nothing when absent.
std::optional<std::pair<DWORD, Bytes>> stored(const wchar_t *key)
{
    DWORD type = 0;
    DWORD size = 0;
    // The first call passes no buffer and learns only the size; the second fetches the bytes. Any
    // type is accepted, so that the tests can check the type themselves.
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"Velmora", RRF_RT_ANY, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    Bytes data(size);
    RegGetValueW(HKEY_CURRENT_USER, key, L"Velmora", RRF_RT_ANY, &type, data.data(), &size);
    return std::make_pair(type, data);
}

// The text as the registry holds it, terminating null included: "ab" becomes 61 00 62 00 00 00.
Bytes wideBytes(const std::wstring &text)
{
    const auto *begin = reinterpret_cast<const std::uint8_t *>(text.c_str());
    return Bytes(begin, begin + (text.size() + 1) * sizeof(wchar_t));
}

// The path matters to isActive() as well as to enable(), since the stored command line is compared
// with the one built from it.
win::Autostart configured(const std::wstring &path = program)
{
    win::Autostart autostart;
    autostart.configure(L"Velmora", path, {L"--hidden"});
    return autostart;
}

// Pins down when the entry counts as active: the run value must equal the configured command line,
// and the approval record must not switch it off. Switching off takes at least two bytes with an
// odd first one, so {1, 0} does it, while {3} and an empty record do not.
void activityRule()
{
    // Twelve bytes of which only the first differs: 2 is on, 3 is off, and 6 shows that any other
    // even value is not read as off.
    Bytes on(12, 0);
    on[0] = 2;
    Bytes off = on;
    off[0] = 3;
    Bytes evenOther = on;
    evenOther[0] = 6;
    struct Case
    {
        const char *name;
        // Nothing here means that the value is not written at all, which differs from an empty
        // record.
        std::optional<std::wstring> run;
        std::optional<Bytes> approval;
        bool active;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, false},
        {"run value without approval record", commandLine, std::nullopt, true},
        {"approved", commandLine, on, true},
        {"switched off by the user", commandLine, off, false},
        {"another even switch value", commandLine, evenOther, true},
        {"one odd byte is too short to switch off", commandLine, Bytes{3}, true},
        {"empty record", commandLine, Bytes{}, true},
        {"odd switch in a two-byte record", commandLine, Bytes{1, 0}, false},
        {"approved but no run value", std::nullopt, on, false},
        {"command line from another location", L"C:\\Old\\Velmora\\vel_mora.exe --hidden", on,
         false},
        {"without the hidden switch", program, on, false},
        {"compared exactly, case included",
         L"c:\\users\\ana\\appdata\\local\\programs\\velmora\\vel_mora.exe --hidden", on, false},
    };
    // One object serves every case, so isActive() has to read the registry anew at each call.
    const win::Autostart autostart = configured();
    for (const Case &item : cases) {
        test::beginCase(std::string("activity: ") + item.name);
        // A case without a value writes nothing, so leftovers from the case before would decide
        // its result.
        clear();
        if (item.run)
            setRun(*item.run);
        if (item.approval)
            setApproval(*item.approval);
        CHECK_EQ(autostart.isActive(), item.active);
    }
}

void enableWritesBothValues()
{
    test::beginCase("enable");
    clear();
    const win::Autostart autostart = configured();
    CHECK_EQ(autostart.commandLine(), std::wstring(commandLine));
    CHECK(autostart.enable());

    const auto run = stored(runKey);
    // Type and bytes are both compared, so a missing terminating null would fail too.
    CHECK(run && run->first == REG_SZ && run->second == wideBytes(commandLine));
    Bytes expected(12, 0);
    expected[0] = 2;
    const auto approval = stored(approvalKey);
    CHECK(approval && approval->first == REG_BINARY);
    CHECK_EQ(approval ? approval->second : Bytes{}, expected);
    CHECK(autostart.isActive());

    test::beginCase("enable after the user switched it off");
    // An odd switch followed by other bytes: enable() has to overwrite the user's refusal, or the
    // entry would stay off despite its run value.
    setApproval(Bytes{3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4});
    CHECK(!autostart.isActive());
    CHECK(autostart.enable());
    CHECK(autostart.isActive());

    test::beginCase("enable from a new location");
    // Both objects use the same value name, so enabling from D: replaces the entry and the first
    // object no longer finds its own command line.
    const win::Autostart moved = configured(L"D:\\Velmora\\vel_mora.exe");
    CHECK(!moved.isActive());
    CHECK(moved.enable());
    CHECK(moved.isActive());
    CHECK(!autostart.isActive());
}

void disableRemovesBothValues()
{
    test::beginCase("disable");
    // sizeof counts the terminating null: ten wide characters, 20 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, runKey, L"SomeoneElse", REG_SZ, L"other.exe",
                    sizeof(L"other.exe"));
    const win::Autostart autostart = configured();
    CHECK(autostart.enable());
    CHECK(autostart.disable());
    CHECK(!stored(runKey));
    CHECK(!stored(approvalKey));
    CHECK(!autostart.isActive());
    // Another program's entry under the same key stays.
    CHECK(RegGetValueW(HKEY_CURRENT_USER, runKey, L"SomeoneElse", RRF_RT_REG_SZ, nullptr, nullptr,
                       nullptr) == ERROR_SUCCESS);
    // clear() removes only Velmora's values, so this one has to be taken away here.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"SomeoneElse");

    test::beginCase("disable with nothing stored");
    // Both values are already gone after the case above; having nothing to remove counts as
    // success.
    CHECK(autostart.disable());
}

void pathWithBlanksIsQuoted()
{
    test::beginCase("path with blanks");
    clear();
    const win::Autostart autostart = configured(L"D:\\My Apps\\Velmora\\vel_mora.exe");
    // Unquoted, Windows would first try to start D:\My.exe.
    CHECK_EQ(autostart.commandLine(),
             std::wstring(L"\"D:\\My Apps\\Velmora\\vel_mora.exe\" --hidden"));
    // The quoted form has to survive the round trip, since isActive() compares the whole stored
    // line, quotes included.
    CHECK(autostart.enable());
    CHECK(autostart.isActive());
}

// Without a name and a path enable() has to report failure and leave the run key untouched.
void unconfiguredDoesNothing()
{
    test::beginCase("not configured");
    clear();
    const win::Autostart autostart;
    CHECK(!autostart.isActive());
    CHECK(!autostart.enable());
    CHECK(!stored(runKey));
}

} // namespace

int wmain()
{
    activityRule();
    enableWritesBothValues();
    disableRemovesBothValues();
    pathWithBlanksIsQuoted();
    unconfiguredDoesNothing();
    // Leaves the prefix without the entry that the quoting test enabled.
    clear();
    return test::finish();
}
