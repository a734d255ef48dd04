// One instance per session, with real processes: the instance probe (the host's Windows start
// steps) started again and again against the real mutex, window mark and activation message.
#include "probe_process.h"

using namespace velmora;

namespace {

const std::wstring mutexName = win::singleInstanceMutexName(test::applicationId);

void names()
{
    test::beginCase("names");
    CHECK_EQ(mutexName, std::wstring(L"Local\\ro.velmora.desktop.vel_mora.single"));
}

void secondStartWhileFirstHasNoWindow()
{
    test::beginCase("second start while the first has no window yet");
    // This process plays a first instance that is still starting.
    HANDLE held = CreateMutexW(nullptr, TRUE, mutexName.c_str());
    test::ProbeRun second = test::startProbe(L"");
    CHECK_EQ(second.child.waitForExit(10000), std::optional<DWORD>(0));
    CHECK_EQ(second.events(), std::vector<std::string>{"no window"});
    CHECK(test::instanceWindow() == nullptr);
    CloseHandle(held);
}

void secondStartBringsHiddenFirstForward()
{
    test::beginCase("first instance started hidden");
    test::ProbeRun first = test::startProbe(L"--hidden");
    CHECK(test::waitUntil([&] { return first.reported("window"); }));
    // Made after the instance's window, so they come first in the search: another program's
    // window with the same title, and a marked window of ours with another title.
    HWND stranger = CreateWindowExW(0, L"STATIC", L"Velmora", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND otherOfOurs =
        CreateWindowExW(0, L"STATIC", L"Velmora (apel)", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    win::markInstanceWindow(otherOfOurs, test::applicationId);
    HWND window = test::instanceWindow();
    CHECK(window != nullptr && window != stranger && window != otherOfOurs);
    CHECK(window && !IsWindowVisible(window));

    test::beginCase("second start with --hidden shows the hidden window");
    test::ProbeRun second = test::startProbe(L"--hidden");
    CHECK_EQ(second.child.waitForExit(10000), std::optional<DWORD>(0));
    CHECK_EQ(second.events(), std::vector<std::string>{"brought forward"});
    CHECK(IsWindowVisible(window));
    CHECK(GetForegroundWindow() == window);
    CHECK(test::waitUntil([&] { return first.reported("activated"); }));
    CHECK(!IsWindowVisible(stranger));
    CHECK(!IsWindowVisible(otherOfOurs));

    test::beginCase("second start restores the minimised window");
    ShowWindow(window, SW_MINIMIZE);
    CHECK(IsIconic(window));
    test::ProbeRun third = test::startProbe(L"");
    CHECK_EQ(third.child.waitForExit(10000), std::optional<DWORD>(0));
    CHECK(!IsIconic(window));
    CHECK(IsWindowVisible(window));

    test::beginCase("the first instance ends with 0 and frees the mutex");
    PostMessageW(window, WM_CLOSE, 0, 0);
    CHECK_EQ(first.child.waitForExit(10000), std::optional<DWORD>(0));
    HANDLE again = CreateMutexW(nullptr, TRUE, mutexName.c_str());
    CHECK(again && GetLastError() != ERROR_ALREADY_EXISTS);
    CloseHandle(again);
    DestroyWindow(stranger);
    DestroyWindow(otherOfOurs);
}

void normalStartShowsItsWindow()
{
    test::beginCase("a start without the switch shows its window; the switch is case-sensitive");
    test::ProbeRun run = test::startProbe(L"--Hidden");
    CHECK(test::waitUntil(
        [] { return test::instanceWindow() && IsWindowVisible(test::instanceWindow()); }));
    PostMessageW(test::instanceWindow(), WM_CLOSE, 0, 0);
    CHECK_EQ(run.child.waitForExit(10000), std::optional<DWORD>(0));
}

void mutexThatCannotBeCreated()
{
    test::beginCase("a mutex that cannot be created does not stop the start");
    // Another kind of object under the same name makes the mutex impossible to create.
    HANDLE squatter = CreateEventW(nullptr, FALSE, FALSE, mutexName.c_str());
    CHECK(squatter != nullptr);
    test::ProbeRun run = test::startProbe(L"--hidden");
    CHECK(test::waitUntil([&] { return run.reported("window"); }));
    PostMessageW(test::instanceWindow(), WM_CLOSE, 0, 0);
    CHECK_EQ(run.child.waitForExit(10000), std::optional<DWORD>(0));
    CloseHandle(squatter);
}

} // namespace

int wmain()
{
    names();
    secondStartWhileFirstHasNoWindow();
    secondStartBringsHiddenFirstForward();
    normalStartShowsItsWindow();
    mutexThatCannotBeCreated();
    return test::finish();
}
