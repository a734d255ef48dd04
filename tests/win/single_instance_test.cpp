// One instance per session, with real processes: the host program (real entry steps, fake
// engine) started again and again against the real mutex and window names.
#include "host_process.h"
#include "single_instance.h"

using namespace velmora;

namespace {

const std::wstring mutexName = win::singleInstanceMutexName(win::applicationId);

void secondStartWhileFirstHasNoWindow()
{
    test::beginCase("second start while the first has no window yet");
    // This process plays a first instance that is still starting.
    HANDLE held = CreateMutexW(nullptr, TRUE, mutexName.c_str());
    test::HostRun second = test::startHost(L"");
    CHECK_EQ(second.child.waitForExit(10000), std::optional<DWORD>(0));
    CHECK(test::mainWindow() == nullptr);
    CHECK(second.events().empty());
    CloseHandle(held);
}

void secondStartBringsHiddenFirstForward()
{
    test::beginCase("first instance started hidden");
    test::HostRun first = test::startHost(L"--hidden \"Ana Maria\" \x0103\x0219");
    CHECK(test::waitUntil([&] { return test::mainWindow() && first.reported("frame"); }));
    HWND window = test::mainWindow();
    CHECK(window != nullptr && !IsWindowVisible(window));
    // Whether a console was borrowed depends on how this test was started; the console test
    // looks at that.
    std::vector<std::string> events = first.events();
    std::erase_if(events, [](const std::string &event) { return event.starts_with("console "); });
    CHECK_EQ(events, (std::vector<std::string>{
                         "project data\\fake_assets|data\\icudtl.dat|data\\app.so|",
                         "argument --hidden", "argument Ana Maria", "argument \xC4\x83\xC8\x99",
                         "view " +
                             [&] {
                                 RECT client{};
                                 GetClientRect(window, &client);
                                 return std::to_string(client.right) + "x" +
                                        std::to_string(client.bottom);
                             }(),
                         "services", "redraw", "frame"}));

    test::beginCase("second start with --hidden shows the hidden window");
    test::HostRun second = test::startHost(L"--hidden");
    CHECK_EQ(second.child.waitForExit(10000), std::optional<DWORD>(0));
    CHECK(IsWindowVisible(window));
    CHECK(GetForegroundWindow() == window);
    CHECK(second.events().empty());

    test::beginCase("second start restores the minimised window");
    ShowWindow(window, SW_MINIMIZE);
    CHECK(IsIconic(window));
    test::HostRun third = test::startHost(L"");
    CHECK_EQ(third.child.waitForExit(10000), std::optional<DWORD>(0));
    CHECK(!IsIconic(window));
    CHECK(IsWindowVisible(window));

    test::beginCase("closing the window ends the first instance with 0");
    PostMessageW(window, WM_CLOSE, 0, 0);
    CHECK_EQ(first.child.waitForExit(10000), std::optional<DWORD>(0));
    CHECK(first.reported("released"));
}

void normalStartShowsOnFirstFrame()
{
    test::beginCase("normal start shows the window on the first frame");
    test::HostRun run = test::startHost(L"--Hidden");
    CHECK(
        test::waitUntil([] { return test::mainWindow() && IsWindowVisible(test::mainWindow()); }));
    CHECK(run.reported("frame"));
    PostMessageW(test::mainWindow(), WM_CLOSE, 0, 0);
    CHECK_EQ(run.child.waitForExit(10000), std::optional<DWORD>(0));
}

void mutexThatCannotBeCreated()
{
    test::beginCase("a mutex that cannot be created does not stop the start");
    // Another kind of object under the same name makes the mutex impossible to create.
    HANDLE squatter = CreateEventW(nullptr, FALSE, FALSE, mutexName.c_str());
    CHECK(squatter != nullptr);
    test::HostRun run = test::startHost(L"--hidden");
    CHECK(test::waitUntil([] { return test::mainWindow() != nullptr; }));
    PostMessageW(test::mainWindow(), WM_CLOSE, 0, 0);
    CHECK_EQ(run.child.waitForExit(10000), std::optional<DWORD>(0));
    CloseHandle(squatter);
}

void engineFailureExitsWithOne()
{
    for (const wchar_t *failure : {L"engine", L"view"}) {
        test::beginCase("engine failure: " + test::utf8(failure));
        test::HostRun run = test::startHost(L"", failure);
        CHECK_EQ(run.child.waitForExit(10000), std::optional<DWORD>(1));
        CHECK(test::mainWindow() == nullptr);
    }
}

} // namespace

int wmain()
{
    secondStartWhileFirstHasNoWindow();
    secondStartBringsHiddenFirstForward();
    normalStartShowsOnFirstFrame();
    mutexThatCannotBeCreated();
    engineFailureExitsWithOne();
    return test::finish();
}
