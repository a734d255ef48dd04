#pragma once

#include <cstdio>
#include <functional>

namespace velmora::win {

// The system calls behind a console for a GUI program, replaceable in tests because the reopen
// fallback cannot be provoked on a working system.
struct ConsoleCalls
{
    std::function<bool()> attachToParent;
    std::function<bool()> debuggerPresent;
    std::function<bool()> openConsole;
    std::function<bool(std::FILE *stream)> reopenOnConsole;
    std::function<void(int from, int to)> duplicateDescriptor;
    std::function<void()> resynchroniseStreams;
};

ConsoleCalls systemConsoleCalls();

// A GUI program has no console: borrow the parent's (a terminal that started it), or open one
// when a debugger watches, so that output shows up somewhere. The engine then resynchronises its
// own streams with the new standard ones.
void attachConsole(const ConsoleCalls &calls, const std::function<void()> &resyncEngineStreams);

} // namespace velmora::win
