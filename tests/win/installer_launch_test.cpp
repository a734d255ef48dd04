// Starting the downloaded installer: its command line as the installer will split it, a real start
// of a stand-in installer under a name with blanks and a non-ASCII letter, and the failures.
#include "platform/win/installer_launch.h"
#include "win_test.h"

#include <shellapi.h>

#include <cstdio>

using namespace velmora;

namespace {

const std::vector<std::string> switches{"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                        "/CLOSEAPPLICATIONS"};

// The words the started program gets back from its command line.
std::vector<std::string> splitAsInstaller(const std::wstring &commandLine)
{
    int count = 0;
    wchar_t **words = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::string> result;
    for (int i = 0; words && i < count; ++i)
        result.push_back(test::utf8(words[i]));
    LocalFree(words);
    return result;
}

void commandLines()
{
    struct Row
    {
        const char *name;
        std::wstring path;
        std::optional<std::wstring> expected;
    };
    const std::wstring tail = L" /SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS";
    const Row rows[] = {
        {"plain path", L"C:\\Velmora\\setup.exe", L"\"C:\\Velmora\\setup.exe\"" + tail},
        {"blanks in the path",
         L"C:\\Users\\Ana Maria\\AppData\\Local\\Temp\\Velmora Setup 2.0.9.exe",
         L"\"C:\\Users\\Ana Maria\\AppData\\Local\\Temp\\Velmora Setup 2.0.9.exe\"" + tail},
        {"non-ASCII letters", L"C:\\Users\\Ștefan\\instalare ă.exe",
         L"\"C:\\Users\\Ștefan\\instalare ă.exe\"" + tail},
        // The first word takes no backslash escapes: doubling this one would change the path.
        {"backslash at the end", L"C:\\odd folder\\", L"\"C:\\odd folder\\\"" + tail},
        {"double quote", L"C:\\a\"b.exe", std::nullopt},
    };
    for (const Row &row : rows) {
        test::beginCase(std::string("command line: ") + row.name);
        const std::optional<std::wstring> commandLine = win::installerCommandLine(row.path);
        CHECK_EQ(commandLine, row.expected);
        if (!commandLine)
            continue;
        std::vector<std::string> expectedWords{test::utf8(row.path)};
        expectedWords.insert(expectedWords.end(), switches.begin(), switches.end());
        CHECK_EQ(splitAsInstaller(*commandLine), expectedWords);
    }
}

void startsTheInstaller()
{
    test::beginCase("starts the installer under a name with blanks and a non-ASCII letter");
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    const std::wstring folder = test::temporaryFile(L"Velmora update ă " + pid);
    CHECK(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring standin = test::siblingProgram(L"velmora_installer_standin.exe");
    const std::wstring installer = folder + L"\\Velmora Setup ă 2.0.9.exe";
    // What a path split at its first blank would run: it would report "Setup" first.
    const std::wstring decoy = folder + L"\\Velmora.exe";
    CHECK(CopyFileW(standin.c_str(), installer.c_str(), FALSE));
    CHECK(CopyFileW(standin.c_str(), decoy.c_str(), FALSE));
    const std::wstring report = test::temporaryFile(L"velmora_installer_report_" + pid + L".txt");
    SetEnvironmentVariableW(L"VELMORA_INSTALLER_REPORT", report.c_str());
    // The stand-in runs on until this is set: a start that waited for the installer to end would
    // never return.
    const std::wstring holdName = L"Local\\velmora_installer_hold_" + pid;
    HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, holdName.c_str());
    SetEnvironmentVariableW(L"VELMORA_INSTALLER_HOLD", holdName.c_str());

    std::wstring error = L"from before";
    CHECK(win::startInstaller(installer, &error));
    CHECK_EQ(error, std::wstring());
    // The start returns once the process exists; its report comes when it has run.
    CHECK(test::waitUntil(
        [&] { return GetFileAttributesW(report.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000));
    CHECK_EQ(test::readLines(report), switches);
    SetEvent(hold);
    CloseHandle(hold);
    SetEnvironmentVariableW(L"VELMORA_INSTALLER_HOLD", nullptr);

    // The stand-in may still be running.
    for (const std::wstring &file : {installer, decoy})
        test::waitUntil(
            [&] { return DeleteFileW(file.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; });
    RemoveDirectoryW(folder.c_str());
    DeleteFileW(report.c_str());
}

void failures()
{
    const std::wstring missingFolder = test::temporaryFile(L"velmora no such folder");
    const std::wstring existingFolder = test::temporaryFile(L"velmora installer folder");
    CreateDirectoryW(existingFolder.c_str(), nullptr);
    const std::pair<const char *, std::wstring> rows[] = {
        {"missing file", test::temporaryFile(L"velmora no such installer.exe")},
        {"missing folder", missingFolder + L"\\setup.exe"},
        {"a folder", existingFolder},
        {"double quote in the path", existingFolder + L"\\a\"b.exe"},
    };
    for (const auto &[name, path] : rows) {
        test::beginCase(std::string("cannot start: ") + name);
        std::wstring error;
        CHECK(!win::startInstaller(path, &error));
        CHECK(!error.empty());
        if (!error.empty())
            std::printf("%s: %s\n", name, test::utf8(error).c_str());
        CHECK(!win::startInstaller(path, nullptr));
    }
    RemoveDirectoryW(existingFolder.c_str());
}

} // namespace

int wmain()
{
    commandLines();
    startsTheInstaller();
    failures();
    return test::finish();
}
