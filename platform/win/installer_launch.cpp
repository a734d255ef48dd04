/*
 * Builds the installer's quoted command line and starts the process from it, turning a failure of
 * either step into readable text. The path is passed both as the program to run and as the first
 * word of the command line. Both process handles are closed straight after the start, so the exit
 * code is not learned here.
 */
#include "installer_launch.h"

#include <windows.h>

namespace velmora::win {

namespace {

std::wstring installerErrorText(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    // The system allocated this buffer; after a failed lookup it is still null, which LocalFree
    // accepts.
    LocalFree(buffer);
    // The system's messages end with a line break.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return L"error " + std::to_wstring(code);
    return text + L" (error " + std::to_wstring(code) + L")";
}

} // namespace

std::optional<std::wstring> installerCommandLine(const std::wstring &path)
{
    if (path.find(L'"') != std::wstring::npos)
        return std::nullopt;
    std::wstring commandLine = L"\"" + path + L"\"";
    for (const wchar_t *word : installerSwitches)
        commandLine += std::wstring(L" ") + word;
    return commandLine;
}

bool startInstaller(const std::wstring &path, std::wstring *error)
{
    const auto fail = [error](DWORD code) {
        if (error)
            *error = installerErrorText(code);
        return false;
    };
    std::optional<std::wstring> commandLine = installerCommandLine(path);
    if (!commandLine)
        return fail(ERROR_INVALID_NAME);
    // The installer replaces the program's folder: it must not hold that folder (this process's
    // working folder, perhaps) as its own.
    const std::size_t separator = path.find_last_of(L"\\/");
    // Keeps the separator: "C:\setup.exe" gives "C:\", the root, while "C:" would mean the drive's
    // current folder. A bare file name gives no folder, and the child then inherits this
    // process's.
    const std::wstring folder =
        separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    if (!CreateProcessW(path.c_str(), commandLine->data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return fail(GetLastError());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (error)
        error->clear();
    return true;
}

} // namespace velmora::win
