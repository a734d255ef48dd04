/*
 * Fills a table with the real Win32 and C runtime calls, then runs the attach-or-open sequence
 * through that table alone, so a test can swap each step. Stream work happens only once a new
 * console has been opened, and the optional engine callback comes last because it relies on the
 * standard streams being settled.
 */
#include "console_attach.h"

#include <windows.h>

#include <io.h>

#include <iostream>

namespace velmora::win {

ConsoleCalls systemConsoleCalls()
{
    ConsoleCalls calls;
    calls.attachToParent = [] { return AttachConsole(ATTACH_PARENT_PROCESS) != FALSE; };
    calls.debuggerPresent = [] { return IsDebuggerPresent() != FALSE; };
    calls.openConsole = [] { return AllocConsole() != FALSE; };
    calls.reopenOnConsole = [](std::FILE *stream) {
        std::FILE *reopened = nullptr;
        return freopen_s(&reopened, "CONOUT$", "w", stream) == 0;
    };
    calls.duplicateDescriptor = [](int from, int to) { _dup2(from, to); };
    calls.resynchroniseStreams = [] { std::ios::sync_with_stdio(); };
    return calls;
}

void attachConsole(const ConsoleCalls &calls, const std::function<void()> &resyncEngineStreams)
{
    if (calls.attachToParent() || !calls.debuggerPresent())
        return;
    if (!calls.openConsole())
        return;
    if (!calls.reopenOnConsole(stdout))
        calls.duplicateDescriptor(_fileno(stdout), 1);
    // Comes after stdout was handled, because the fallback copies stdout's descriptor.
    if (!calls.reopenOnConsole(stderr))
        calls.duplicateDescriptor(_fileno(stdout), 2);
    calls.resynchroniseStreams();
    if (resyncEngineStreams)
        resyncEngineStreams();
}

} // namespace velmora::win
