/*
 * Keeps the running totals for a test program and provides the helpers its cases use to start and
 * watch other processes. Checks add to counters shared by the whole process, and finish() turns
 * them into the exit code, so it has to come last. launch() hands back a Child that owns the
 * process handle, and waitForExit() polls it through waitUntil(), which keeps this thread's
 * windows responsive meanwhile.
 */
#include "win_test.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

namespace velmora::test {
namespace {

std::string currentCase;
int checks = 0;
int failures = 0;

void printFailure(const char *file, int line, const std::string &what)
{
    std::fprintf(stderr, "FAIL %s:%d%s%s: %s\n", file, line, currentCase.empty() ? "" : " in ",
                 currentCase.c_str(), what.c_str());
    std::fflush(stderr);
}

} // namespace

std::string utf8(std::wstring_view text)
{
    // WideCharToMultiByte fails on a length of 0, so empty text returns early.
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), size, nullptr, nullptr);
    return result;
}

void beginCase(std::string name)
{
    currentCase = std::move(name);
}

bool check(bool condition, const char *expression, const char *file, int line)
{
    ++checks;
    if (!condition) {
        ++failures;
        printFailure(file, line, expression);
    }
    return condition;
}

// Counts the comparison as a check as well as a failure, so passing the same one to check() would
// count it twice.
void reportMismatch(const std::string &actual, const std::string &expected, const char *expression,
                    const char *file, int line)
{
    ++checks;
    ++failures;
    printFailure(file, line,
                 std::string(expression) + "\n  actual:   " + actual + "\n  expected: " + expected);
}

int finish()
{
    std::printf("%d checks, %d failed\n", checks, failures);
    std::fflush(stdout);
    // A run that checked nothing fails too, so a test that skips all its work cannot pass.
    return failures == 0 && checks > 0 ? 0 : 1;
}

std::wstring siblingProgram(const std::wstring &fileName)
{
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + fileName;
}

std::wstring temporaryFile(const std::wstring &name)
{
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + name;
    DeleteFileW(path.c_str());
    return path;
}

// A file that cannot be opened gives no lines, just like an empty one.
std::vector<std::string> readLines(const std::wstring &path)
{
    std::vector<std::string> lines;
    std::ifstream file{std::filesystem::path(path)};
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

Child::Child(PROCESS_INFORMATION information)
    : m_process(information.hProcess)
    , m_id(information.dwProcessId)
{
    CloseHandle(information.hThread);
}

Child::Child(Child &&other) noexcept
    : m_process(std::exchange(other.m_process, nullptr))
    , m_id(other.m_id)
{}

Child &Child::operator=(Child &&other) noexcept
{
    // The old process moves into other and is ended or closed by that object's destructor, not
    // here.
    std::swap(m_process, other.m_process);
    std::swap(m_id, other.m_id);
    return *this;
}

Child::~Child()
{
    if (!m_process)
        return;
    // A test that failed half-way must not leave a window or the mutex behind for the next one.
    if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
        TerminateProcess(m_process, 99);
    CloseHandle(m_process);
}

// nullopt means either that there is no process or that it was still running at the timeout.
std::optional<DWORD> Child::waitForExit(DWORD milliseconds)
{
    if (!m_process)
        return std::nullopt;
    const bool ended = waitUntil(
        [this] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, milliseconds);
    if (!ended)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    return code;
}

Child launch(const std::wstring &program, const std::wstring &arguments, DWORD flags)
{
    // The quotes keep a path with spaces as one argument; the arguments are added as given, so the
    // caller quotes them. CreateProcessW may write to this buffer, hence a modifiable string.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                        nullptr, nullptr, &startup, &information)) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", utf8(program).c_str(),
                     GetLastError());
        return {};
    }
    return Child(information);
}

// Tests the condition before the deadline, so one that already holds succeeds even with 0
// milliseconds. Between tests it sleeps for up to 20 ms, or until a message arrives, and then
// empties the queue; otherwise a process sending to this thread's windows would block.
bool waitUntil(const std::function<bool()> &condition, DWORD milliseconds)
{
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!condition()) {
        if (GetTickCount64() >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

} // namespace velmora::test
