// Console attach: every branch with recorded system calls (the reopen fallback cannot be
// provoked for real), then the instance probe started under a real debugger with no console to
// borrow.
#include "platform/win/console_attach.h"
#include "probe_process.h"

using namespace velmora;

namespace {

// Each fake notes its name and gives the answer set for the case. The notes are then compared as
// one string, so a missing, an extra or a reordered call fails the case.
void branches()
{
    struct Case
    {
        const char *name;
        // The flags are the fakes' answers. One that is never asked for has no effect: with a
        // borrowed parent console the debugger flag is true, yet "debugger" is missing from the
        // expected calls.
        bool attached;
        bool debugger;
        bool opened;
        bool outReopened;
        bool errorReopened;
        std::string calls;
    };
    const Case cases[] = {
        {"parent console borrowed", true, true, true, true, true, "attach"},
        {"no parent console, no debugger", false, false, true, true, true, "attach debugger"},
        {"debugger: new console", false, true, true, true, true,
         "attach debugger open reopen(out) reopen(err) sync engine"},
        {"debugger: output falls back to a copy", false, true, true, false, true,
         "attach debugger open reopen(out) dup(1->1) reopen(err) sync engine"},
        {"debugger: error falls back to output", false, true, true, true, false,
         "attach debugger open reopen(out) reopen(err) dup(1->2) sync engine"},
        {"debugger: no console to open", false, true, false, true, true, "attach debugger open"},
    };
    for (const Case &item : cases) {
        test::beginCase(std::string("console: ") + item.name);
        std::string calls;
        auto note = [&calls](const std::string &call) {
            calls += (calls.empty() ? "" : " ") + call;
        };
        win::ConsoleCalls fake;
        fake.attachToParent = [&] {
            note("attach");
            return item.attached;
        };
        fake.debuggerPresent = [&] {
            note("debugger");
            return item.debugger;
        };
        fake.openConsole = [&] {
            note("open");
            return item.opened;
        };
        fake.reopenOnConsole = [&](std::FILE *stream) {
            // Anything other than stdout is noted as the error stream.
            note(stream == stdout ? "reopen(out)" : "reopen(err)");
            return stream == stdout ? item.outReopened : item.errorReopened;
        };
        fake.duplicateDescriptor = [&](int from, int to) {
            // Descriptor 1 is standard output and 2 standard error, so dup(1->2) sends errors to
            // wherever output goes.
            note("dup(" + std::to_string(from) + "->" + std::to_string(to) + ")");
        };
        fake.resynchroniseStreams = [&] { note("sync"); };
        // The second argument is the engine's own resynchronisation; the cases expect it last,
        // after the C streams have been put in order.
        win::attachConsole(fake, [&] { note("engine"); });
        CHECK_EQ(calls, item.calls);
    }
}

// Runs the probe under this process as its debugger until it ends, closing its window once it
// is reported.
std::optional<DWORD> debugUntilExit(test::ProbeRun &run)
{
    const ULONGLONG deadline = GetTickCount64() + 20000;
    bool closed = false;
    while (GetTickCount64() < deadline) {
        // Windows delivers debug events only to the thread that started the process, so this one
        // loop must both close the window and serve the events. The flag keeps the close from
        // being posted twice.
        if (!closed && run.reported("window") && test::instanceWindow()) {
            PostMessageW(test::instanceWindow(), WM_CLOSE, 0, 0);
            closed = true;
        }
        DEBUG_EVENT event{};
        // The short wait brings the loop back to the window check and the deadline even when no
        // event arrives.
        if (!WaitForDebugEvent(&event, 50))
            continue;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case EXCEPTION_DEBUG_EVENT:
            // The loader's first breakpoint is ours to swallow; anything else is the program's.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            // The debugger receives this file handle with the event and has to close it; the same
            // goes for each loaded DLL.
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXIT_PROCESS_DEBUG_EVENT: {
            const DWORD code = event.u.ExitProcess.dwExitCode;
            // The exit event has to be continued as well, or the process would stay suspended in
            // its last step.
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
            return code;
        }
        }
        // The probe's threads stay frozen from the event until this call, so every event that was
        // received has to reach it.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    // Running out of time gives no value, which the caller's comparison with exit code 0 rejects.
    return std::nullopt;
}

void underARealDebugger()
{
    test::beginCase("under a debugger, without a console to borrow");
    // Gives up this process's own console, so the probe finds none at its parent. It stays given
    // up for the second case as well.
    FreeConsole();
    // This process becomes the probe's debugger, but not that of any process the probe might
    // start.
    test::ProbeRun run = test::startProbe(L"--hidden", DEBUG_ONLY_THIS_PROCESS);
    CHECK(run.child.started());
    if (!run.child.started())
        return;
    CHECK_EQ(debugUntilExit(run), std::optional<DWORD>(0));
    if (!CHECK(run.reported("resync")))
        std::fprintf(stderr, "probe reported: %s\n", test::describe(run.events()).c_str());
    CHECK(run.reported("console open debugged"));

    test::beginCase("without a debugger");
    test::ProbeRun plain = test::startProbe(L"--hidden");
    // The close can reach the probe only once its window exists.
    CHECK(test::waitUntil([&] { return plain.reported("window") && test::instanceWindow(); }));
    PostMessageW(test::instanceWindow(), WM_CLOSE, 0, 0);
    CHECK_EQ(plain.child.waitForExit(10000), std::optional<DWORD>(0));
    // Neither a parent console nor a debugger: the stream steps are skipped and no console is
    // opened.
    CHECK(!plain.reported("resync"));
    CHECK(plain.reported("console none"));
}

} // namespace

int wmain()
{
    branches();
    underARealDebugger();
    return test::finish();
}
