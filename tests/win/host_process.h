/*
 * Gives each host run its own report file, named to the child through the environment, and answers
 * questions by rereading that file, so a test can poll reported() until an event turns up.
 */
#pragma once

// Starts the host program with the fake engine and reads what its engine reported.

#include "host_identity.h"
#include "win_test.h"

#include <algorithm>

namespace velmora::test {

struct HostRun
{
    Child child;
    std::wstring report;

    std::vector<std::string> events() const { return readLines(report); }
    bool reported(const std::string &event) const
    {
        // Whole lines are compared: "console" does not match "console none".
        const auto lines = events();
        return std::find(lines.begin(), lines.end(), event) != lines.end();
    }
};

// failure: nullptr, L"engine" or L"view".
inline HostRun startHost(const std::wstring &arguments, const wchar_t *failure = nullptr,
                         DWORD creationFlags = 0)
{
    static int runs = 0;
    HostRun run;
    // Process id and counter keep the reports of parallel and repeated runs apart.
    run.report = temporaryFile(L"velmora_host_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                               std::to_wstring(++runs) + L".txt");
    SetEnvironmentVariableW(L"VELMORA_FAKE_REPORT", run.report.c_str());
    // Set before the launch, because the child takes over the environment as it then stands. A
    // null failure removes the variable, so an earlier run's failure does not carry over.
    SetEnvironmentVariableW(L"VELMORA_FAKE_FAILURE", failure);
    run.child = launch(siblingProgram(L"velmora_fake_host.exe"), arguments, creationFlags);
    return run;
}

inline HWND mainWindow()
{
    return FindWindowW(win::windowClassName, win::windowTitle);
}

} // namespace velmora::test
