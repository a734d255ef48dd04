// The main window classes in this process, with the fake engine's plain child window as view.
#include "app_window.h"
#include "dpi_scaling.h"
#include "fake_engine.h"
#include "host_identity.h"
#include "win_test.h"

#include <algorithm>

using namespace velmora;

namespace {

// Matches the whole recorded string, so an event that carries arguments must be spelled out in
// full, as the project and view checks do.
bool hasEvent(const test::FakeEngine &engine, const std::string &event)
{
    const auto &events = engine.events();
    return std::find(events.begin(), events.end(), event) != events.end();
}

// The index of the first match. An event that was not recorded yields the size of the log, an
// index past every recorded one.
std::ptrdiff_t position(const test::FakeEngine &engine, const std::string &event)
{
    const auto &events = engine.events();
    return std::find(events.begin(), events.end(), event) - events.begin();
}

// In screen coordinates. The rectangle starts zeroed, so a failed call reads as all zeros and not
// as stray stack values.
RECT windowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// The child's rectangle in its parent's client coordinates.
RECT childRect(HWND child)
{
    RECT rect = windowRect(child);
    // A RECT is laid out as two POINTs, top left and then bottom right, hence the cast and the
    // count of 2.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

// RECT has no equality operator and describe() cannot walk it. A vector gives CHECK_EQ both: it
// compares by element and prints as a list in a failure message.
std::vector<long> corners(const RECT &rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// The window works on the caller's engine by reference. Callers declare the engine first, so it is
// destroyed after the window.
std::unique_ptr<win::AppWindow> makeWindow(test::FakeEngine &engine)
{
    return std::make_unique<win::AppWindow>(engine, win::engineProject(L"data", L"fake_assets"));
}

void createdHiddenAndShownOnFirstFrame()
{
    test::beginCase("creation at 144 DPI");
    test::FakeEngine::Options options;
    options.dpi = 144;
    test::FakeEngine engine(options);
    auto window = makeWindow(engine);
    // Smaller than the host's 1200 x 800, so that the scaled window fits any test screen: Windows
    // (and Wine) cut a window down to the screen.
    CHECK(window->Create(win::windowTitle, {10, 10}, {600, 400}));
    HWND handle = window->GetHandle();
    CHECK(handle != nullptr);
    CHECK(!IsWindowVisible(handle));
    // 144 DPI is 1.5 times the base of 96. The origin 10 becomes 15 and the size 600 x 400 becomes
    // 900 x 600, so the right edge is 15 + 900 = 915 and the bottom 15 + 600 = 615.
    CHECK_EQ(corners(windowRect(handle)), (std::vector<long>{15, 15, 915, 615}));
    CHECK(FindWindowW(win::windowClassName, L"Velmora") == handle);

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE));
    // Masked, because Windows may add style bits of its own to a top-level window. The class style
    // below is compared whole.
    CHECK_EQ(style & WS_OVERLAPPEDWINDOW, DWORD(WS_OVERLAPPEDWINDOW));
    CHECK_EQ(GetClassLongPtrW(handle, GCL_STYLE), ULONG_PTR(CS_HREDRAW | CS_VREDRAW));
    CHECK(GetClassLongPtrW(handle, GCLP_HICON) != 0);
    // With no background brush the default procedure does not erase the client area before the
    // view paints.
    CHECK(GetClassLongPtrW(handle, GCLP_HBRBACKGROUND) == 0);
    // Comparing handles works because the predefined cursors are shared: loading one again gives
    // the same handle.
    CHECK(reinterpret_cast<HCURSOR>(GetClassLongPtrW(handle, GCLP_HCURSOR)) ==
          LoadCursorW(nullptr, IDC_ARROW));
    CHECK(win::enableNonClientDpiScaling(handle));

    test::beginCase("engine start and view");
    // A client area starts at 0,0, so right and bottom are also its width and height. The view
    // event below is built from them.
    const RECT client = window->GetClientArea();
    CHECK(hasEvent(engine, "project data\\fake_assets|data\\icudtl.dat|data\\app.so|"));
    CHECK(hasEvent(engine,
                   "view " + std::to_string(client.right) + "x" + std::to_string(client.bottom)));
    CHECK(position(engine, "services") < position(engine, "redraw"));
    HWND view = engine.lastView();
    CHECK(GetParent(view) == handle);
    CHECK_EQ(corners(childRect(view)), corners(client));

    test::beginCase("first frame");
    // This test's command line has no --hidden, so the first frame shows the window.
    CHECK(test::waitUntil([&] { return IsWindowVisible(handle) != FALSE; }));
    // The wait above pumps messages until the window is visible, so the frame must be in the log
    // by now.
    CHECK(hasEvent(engine, "frame"));
    CHECK(window->Show());
}

// All cases here share one window and run in order. Each starts from the state the last one left,
// and the destroying case has to stay at the end.
void messages()
{
    test::FakeEngine::Options options;
    // A message from the application's private range, which Windows itself does not send. The
    // default procedure would answer 0, so a reply of 42 can be told apart as the engine's.
    options.consumedMessage = WM_APP + 7;
    options.consumedResult = 42;
    test::FakeEngine engine(options);
    auto window = makeWindow(engine);
    CHECK(window->Create(win::windowTitle, {10, 10}, {1200, 800}));
    HWND handle = window->GetHandle();
    HWND view = engine.lastView();

    test::beginCase("resize keeps the view filling the client area");
    // The two zeros for the position are ignored because of SWP_NOMOVE. The size messages are
    // handled before the call returns, since the window belongs to this thread, so the view can be
    // checked at once.
    SetWindowPos(handle, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CHECK_EQ(corners(childRect(view)), corners(window->GetClientArea()));

    test::beginCase("DPI change takes the suggested rectangle");
    // 800 x 600, unlike the 900 x 700 set above, so a window that ignored the message would fail
    // the check.
    RECT suggested{100, 120, 900, 720};
    SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    CHECK_EQ(corners(windowRect(handle)), corners(suggested));
    CHECK_EQ(corners(childRect(view)), corners(window->GetClientArea()));

    test::beginCase("font change reloads the engine's fonts");
    SendMessageW(handle, WM_FONTCHANGE, 0, 0);
    // Exactly one reload for one message, and the engine must also have been offered that message
    // once.
    CHECK_EQ(std::count(engine.events().begin(), engine.events().end(), "fonts"), 1);
    CHECK(std::count(engine.offeredMessages().begin(), engine.offeredMessages().end(),
                     UINT(WM_FONTCHANGE)) == 1);

    test::beginCase("a message the engine consumes");
    CHECK_EQ(SendMessageW(handle, WM_APP + 7, 0, 0), LRESULT(42));

    test::beginCase("activation focuses the view");
    // Clears the focus first, so that the check cannot pass on focus the view already had.
    SetFocus(nullptr);
    SendMessageW(handle, WM_ACTIVATE, WA_ACTIVE, 0);
    CHECK(GetFocus() == view);

    test::beginCase("colourisation change");
    CHECK_EQ(SendMessageW(handle, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), LRESULT(0));

    test::beginCase("destroy with quit on close");
    window->SetQuitOnClose(true);
    DestroyWindow(handle);
    CHECK(window->GetHandle() == nullptr);
    CHECK(hasEvent(engine, "released"));
    CHECK(!IsWindow(view));
    MSG quit{};
    // PM_REMOVE matters beyond this case: a quit message left in the queue would make the next
    // test, which expects none, fail.
    CHECK(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    CHECK_EQ(quit.wParam, WPARAM(0));
}

// Never calls SetQuitOnClose, so this covers the default. It relies on an empty queue, as
// messages() leaves it.
void destroyWithoutQuitOnClose()
{
    test::beginCase("destroy without quit on close");
    test::FakeEngine engine({});
    auto window = makeWindow(engine);
    CHECK(window->Create(win::windowTitle, {10, 10}, {1200, 800}));
    DestroyWindow(window->GetHandle());
    MSG quit{};
    CHECK(!PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

void engineFailures()
{
    // Exactly one of the two failures is switched on in each pass, so each is tested alone.
    for (const bool engineFails : {true, false}) {
        test::beginCase(engineFails ? "engine cannot start" : "engine has no view");
        test::FakeEngine::Options options;
        options.engineFails = engineFails;
        options.viewFails = !engineFails;
        test::FakeEngine engine(options);
        {
            auto window = makeWindow(engine);
            CHECK(!window->Create(win::windowTitle, {10, 10}, {1200, 800}));
        }
        // A null title matches any title. Checked after the inner scope, when the window object is
        // gone too.
        CHECK(FindWindowW(win::windowClassName, nullptr) == nullptr);
    }
}

void recreationAndClassLifetime()
{
    test::beginCase("create again replaces the window");
    test::FakeEngine engine({});
    // GetClassInfoExW needs the structure's size filled in before the call.
    WNDCLASSEXW info{sizeof(info)};
    {
        auto window = makeWindow(engine);
        CHECK(window->Create(win::windowTitle, {10, 10}, {1200, 800}));
        HWND first = window->GetHandle();
        // The second Create on the same object must destroy the first window and leave a new one
        // in its place.
        CHECK(window->Create(win::windowTitle, {10, 10}, {1200, 800}));
        CHECK(!IsWindow(first));
        CHECK(IsWindow(window->GetHandle()));
        CHECK(GetClassInfoExW(GetModuleHandleW(nullptr), win::windowClassName, &info));
    }
    test::beginCase("the class goes with the last window object");
    // Holds only if no other window object is alive in the process, which is why the earlier tests
    // keep theirs local.
    CHECK(!GetClassInfoExW(GetModuleHandleW(nullptr), win::windowClassName, &info));
}

} // namespace

int wmain()
{
    createdHiddenAndShownOnFirstFrame();
    messages();
    destroyWithoutQuitOnClose();
    engineFailures();
    recreationAndClassLifetime();
    return test::finish();
}
