/*
 * Launches the probe program with a report file of its own and gives tests its window and the
 * events it wrote. startProbe passes the file's path in an environment variable, which must be set
 * before the launch for the child to inherit it. ProbeRun reads the file anew at each question, so
 * a test can poll it while the probe runs.
 */
#pragma once

// Starts the instance probe (the host's Windows start steps around a plain window) and reads
// what it reported.

#include "platform/win/single_instance.h"
#include "win_test.h"

#include <algorithm>

namespace velmora::test {

inline const std::wstring applicationId = VELMORA_APP_ID_W;

struct ProbeRun
{
    Child child;
    std::wstring report;

    std::vector<std::string> events() const { return readLines(report); }
    bool reported(const std::string &event) const
    {
        const auto lines = events();
        return std::find(lines.begin(), lines.end(), event) != lines.end();
    }
};

inline ProbeRun startProbe(const std::wstring &arguments, DWORD creationFlags = 0)
{
    // Numbers the report files, so several probes started by one test process do not share one.
    static int runs = 0;
    ProbeRun run;
    run.report = temporaryFile(L"velmora_probe_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                               std::to_wstring(++runs) + L".txt");
    SetEnvironmentVariableW(L"VELMORA_PROBE_REPORT", run.report.c_str());
    run.child = launch(siblingProgram(L"velmora_instance_probe.exe"), arguments, creationFlags);
    return run;
}

inline HWND instanceWindow()
{
    return win::findInstanceWindow(applicationId, L"Velmora");
}

} // namespace velmora::test
