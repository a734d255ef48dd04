// The installer as a user and the updater meet it: a silent per-user install started the way the
// updater starts it, an update over the running program, and an uninstall that leaves the user's
// data. The installer (VELMORA_TEST_INSTALLER) carries the instance probe as its program, which
// holds the single-instance mutex like the real one and reports each start to
// VELMORA_PROBE_REPORT.
#include "platform/win/installer_launch.h"
#include "platform/win/single_instance.h"
#include "win_test.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>

using namespace velmora;

namespace {

const std::wstring uninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora";
const std::wstring runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring approvedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Empty for an unset variable and for one that does not fit: on a short buffer the call returns
// the size it needs, which is not below MAX_PATH.
std::wstring environment(const wchar_t *name)
{
    wchar_t value[MAX_PATH] = {};
    const DWORD size = GetEnvironmentVariableW(name, value, MAX_PATH);
    return size && size < MAX_PATH ? std::wstring(value) : std::wstring();
}

std::wstring knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        result = path;
    // Called after a failed lookup too; CoTaskMemFree takes the null pointer that path may still
    // hold.
    CoTaskMemFree(path);
    return result;
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool keyExists(const std::wstring &key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

// Empty optional when the value is missing, is not a REG_SZ or does not fit in 1024 characters, so
// a check can tell a missing value from an empty one.
std::optional<std::wstring> readString(const std::wstring &key, const wchar_t *name)
{
    wchar_t value[1024] = {};
    // The registry counts in bytes, so this is the size of the whole array and not 1024.
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

bool valueExists(const std::wstring &key, const wchar_t *name)
{
    // Asks for no data, so the type and length of the value do not matter, only that it is there.
    return RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS;
}

// Opens the mutex by name and never creates it, so the question itself cannot claim the instance.
// The handle is closed at once, because an open one would keep the mutex alive after the program
// ends.
bool programRuns()
{
    HANDLE mutex =
        OpenMutexW(SYNCHRONIZE, FALSE, win::singleInstanceMutexName(VELMORA_APP_ID_W).c_str());
    if (!mutex)
        return false;
    CloseHandle(mutex);
    return true;
}

int processesNamed(const wchar_t *name)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is filled in first.
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        // szExeFile is the bare file name, so a process of this name counts whatever folder it was
        // started from.
        if (_wcsicmp(entry.szExeFile, name) == 0)
            ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// Counts the "window" lines, which the probe writes once its window exists. A start that finds the
// mutex taken writes another line and is not counted. A report that does not exist yet gives 0.
int startsReported()
{
    std::ifstream report(std::filesystem::path(environment(L"VELMORA_PROBE_REPORT")));
    int starts = 0;
    for (std::string line; std::getline(report, line);)
        starts += line == "window" ? 1 : 0;
    return starts;
}

// Looks ten times a second and once more after the last sleep: 10 seconds mean 100 looks with a
// sleep after each, then a final one.
template<class Condition> bool waitFor(Condition condition, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        if (condition())
            return true;
        Sleep(100);
    }
    return condition();
}

// Runs a program to its end and gives its exit code.
DWORD runToEnd(std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the parameter by value. With no
    // program name given, the quoted first word names the program. A failed start returns the
    // system's error code in place of an exit code.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return GetLastError();
    // A program still running after two minutes is left alone; its exit code then reads
    // STILL_ACTIVE, which is 259 and so not taken for success.
    WaitForSingleObject(process.hProcess, 120000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

} // namespace

int wmain()
{
    const std::wstring installer = environment(L"VELMORA_TEST_INSTALLER");
    const std::wstring folder = knownFolder(FOLDERID_LocalAppData) + L"\\Programs\\Velmora";
    const std::wstring program = folder + L"\\vel_mora.exe";
    const std::wstring shortcut = knownFolder(FOLDERID_Programs) + L"\\Velmora.lnk";
    const std::wstring userData = knownFolder(FOLDERID_RoamingAppData) + L"\\Velmora";
    if (!CHECK(!installer.empty() && exists(installer)))
        return test::finish();
    // Starts are counted from the beginning of the report, so lines of an earlier run would spoil
    // the counts of 1 and 2 below.
    DeleteFileW(environment(L"VELMORA_PROBE_REPORT").c_str());
    // What an earlier, interrupted run left behind goes first.
    runToEnd(L"\"" + folder + L"\\uninstall.exe\" /S");
    // The uninstaller returns before the folder is gone. Without an earlier install the start
    // above fails, its result is ignored, and this wait ends at the first look.
    waitFor([&] { return !exists(folder); }, 30);

    test::beginCase("a silent install started as the updater starts it");
    std::wstring error;
    CHECK(win::startInstaller(installer, &error));
    // The start returns while the installer is still working, so the running program is the sign
    // to wait for. The files and registry values below are read once, and so must be in place by
    // then.
    CHECK(waitFor([&] { return programRuns(); }, 60));
    CHECK(exists(program));
    CHECK(exists(folder + L"\\uninstall.exe"));
    CHECK(exists(shortcut));
    CHECK_EQ(readString(uninstallKey, L"DisplayName"), std::optional<std::wstring>(L"Velmora"));
    CHECK_EQ(readString(uninstallKey, L"DisplayVersion"),
             std::optional<std::wstring>(VELMORA_TEST_VERSION));
    CHECK_EQ(readString(uninstallKey, L"UninstallString"),
             std::optional<std::wstring>(L"\"" + folder + L"\\uninstall.exe\""));
    // The probe claims the mutex before it makes its window, so the report can lag behind
    // programRuns.
    CHECK(waitFor([] { return startsReported() == 1; }, 10));

    test::beginCase("an update over the running program");
    CHECK(win::startInstaller(installer, &error));
    // A second "window" line proves that the old instance gave up the mutex: had it still held it,
    // the new start would have reported "brought forward" or "no window" and the count would stay
    // at 1.
    CHECK(waitFor([&] { return startsReported() == 2; }, 60));
    CHECK(waitFor([&] { return processesNamed(L"vel_mora.exe") == 1; }, 10));
    CHECK(programRuns());

    test::beginCase("an uninstall");
    CreateDirectoryW(userData.c_str(), nullptr);
    // The temporary stream closes at the end of the statement, so the file is written out before
    // the uninstaller runs.
    std::ofstream(std::filesystem::path(userData + L"\\settings.ini")) << "kept\n";
    const std::wstring startUp = L"\"" + program + L"\" --hidden";
    // The size is in bytes and includes the terminating zero, as REG_SZ data needs.
    RegSetKeyValueW(HKEY_CURRENT_USER, runKey.c_str(), L"Velmora", REG_SZ, startUp.c_str(),
                    static_cast<DWORD>((startUp.size() + 1) * sizeof(wchar_t)));
    // Only the presence of this value is checked after the uninstall, not its bytes.
    const BYTE approved[12] = {2};
    RegSetKeyValueW(HKEY_CURRENT_USER, approvedKey.c_str(), L"Velmora", REG_BINARY, approved,
                    sizeof(approved));
    // The uninstaller copies itself away and returns at once; the copy does the work.
    CHECK_EQ(runToEnd(L"\"" + folder + L"\\uninstall.exe\" /S"), DWORD(0));
    // The checks of the shortcut and the registry below are not repeated, so they count on the
    // uninstaller having dealt with those by the time the folder is gone.
    CHECK(waitFor([&] { return !exists(folder); }, 30));
    CHECK(waitFor([&] { return processesNamed(L"vel_mora.exe") == 0; }, 10));
    CHECK(!exists(shortcut));
    CHECK(!keyExists(uninstallKey));
    CHECK(!valueExists(runKey, L"Velmora"));
    CHECK(!valueExists(approvedKey, L"Velmora"));
    CHECK(exists(userData + L"\\settings.ini"));
    return test::finish();
}
