// Plays the downloaded installer: writes the arguments it was started with, one per line in
// UTF-8, to the file named by VELMORA_INSTALLER_REPORT, and ends. The lines go to a side file
// first and are renamed into place, so a reader polling for the report never sees half of it.
// When VELMORA_INSTALLER_HOLD names an event, it keeps running until that event is set, as a real
// installer runs on after its start.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.pop_back(); // the terminating zero
    return result;
}

} // namespace

int wmain()
{
    wchar_t report[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"VELMORA_INSTALLER_REPORT", report, MAX_PATH))
        return 1;
    int count = 0;
    wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words)
        return 1;
    std::string text;
    for (int i = 1; i < count; ++i)
        text += utf8(words[i]) + "\n";
    LocalFree(words);

    const std::wstring side = std::wstring(report) + L".part";
    HANDLE file = CreateFileW(side.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const bool wrote =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    CloseHandle(file);
    if (!wrote || !MoveFileExW(side.c_str(), report, MOVEFILE_REPLACE_EXISTING))
        return 1;

    wchar_t hold[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"VELMORA_INSTALLER_HOLD", hold, MAX_PATH)) {
        HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, hold);
        if (event) {
            WaitForSingleObject(event, INFINITE);
            CloseHandle(event);
        }
    }
    return 0;
}
