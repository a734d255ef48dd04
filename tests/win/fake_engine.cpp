/*
 * Plays the UI engine for the host's tests, writing down what the host asks of it. Creating a
 * controller logs the project and the console state, then yields nothing, a controller without a
 * view, or a working one. A forced redraw posts a message to the view, whose window procedure
 * finds the controller through the window's user data and runs the waiting frame callback. Events
 * gather in memory and, given a report path, in a file for tests in another process. Controllers
 * keep a reference to the engine, which has to outlive them.
 */
#include "fake_engine.h"

#include "command_line.h"

#include <filesystem>
#include <fstream>
#include <utility>

namespace velmora::test {
namespace {

// Taken from the WM_APP range, which Windows leaves to applications, so no system message is
// mistaken for a frame.
constexpr UINT frameMessage = WM_APP + 0x40;
constexpr wchar_t viewClassName[] = L"VelmoraFakeEngineView";

// An unset, an empty and an overlong variable all give an empty string. The longest value that
// fits is 1023 characters; beyond that the call returns the needed size, which the upper bound
// rejects.
std::wstring environment(const wchar_t *name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

class FakeController : public win::ViewController
{
public:
    FakeController(FakeEngine &engine, HWND view)
        : m_engine(engine)
        , m_view(view)
    {
        // Lets the window procedure find this object. A view that could not be created is null and
        // has nothing to link.
        if (m_view)
            SetWindowLongPtrW(m_view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~FakeController() override
    {
        // The host may already have destroyed the view together with its parent window. "released"
        // is noted after the view has gone.
        if (m_view && IsWindow(m_view))
            DestroyWindow(m_view);
        m_engine.record("released");
    }

    HWND viewWindow() const override { return m_view; }
    void registerNativeServices() override { m_engine.record("services"); }

    std::optional<LRESULT> handleTopLevelMessage(HWND, UINT message, WPARAM, LPARAM) override
    {
        // Noted before the decision below, so claimed messages are listed too. A consumed message
        // of 0 claims nothing, and an empty result leaves the message to the host.
        m_engine.offered(message);
        if (m_consumedMessage != 0 && message == m_consumedMessage)
            return m_consumedResult;
        return std::nullopt;
    }

    void reloadSystemFonts() override { m_engine.record("fonts"); }
    void setNextFrameCallback(std::function<void()> callback) override
    {
        m_nextFrame = std::move(callback);
    }
    void forceRedraw() override
    {
        m_engine.record("redraw");
        // Posted, not called: the frame comes only when the message loop runs, after forceRedraw()
        // has returned.
        PostMessageW(m_view, frameMessage, 0, 0);
    }

    void frameRendered()
    {
        m_engine.record("frame");
        // The callback is taken out before it runs, so it fires once and may itself set the next
        // one without losing it.
        if (auto callback = std::exchange(m_nextFrame, nullptr))
            callback();
    }

    UINT m_consumedMessage = 0;
    LRESULT m_consumedResult = 0;

private:
    FakeEngine &m_engine;
    HWND m_view;
    std::function<void()> m_nextFrame;
};

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == frameMessage) {
        // The user data is zero until a controller is attached and again after WM_DESTROY; a frame
        // arriving then is dropped.
        if (auto *controller =
                reinterpret_cast<FakeController *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            controller->frameRendered();
        return 0;
    }
    if (message == WM_DESTROY)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND createView(int width, int height)
{
    WNDCLASSW viewClass{};
    // The class is registered once per process, since a second registration under the same name
    // would fail.
    if (!GetClassInfoW(GetModuleHandleW(nullptr), viewClassName, &viewClass)) {
        viewClass.lpfnWndProc = viewProcedure;
        viewClass.hInstance = GetModuleHandleW(nullptr);
        viewClass.lpszClassName = viewClassName;
        RegisterClassW(&viewClass);
    }
    // Born under the message-only parent, as an engine's view would be before the host adopts it.
    return CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                           HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
}

} // namespace

FakeEngine::Options FakeEngine::optionsFromEnvironment()
{
    Options options;
    // Unset keeps the default of 96, and "144" gives 144. Text that does not start with a number
    // makes stoul throw.
    if (const std::wstring dpi = environment(L"VELMORA_FAKE_DPI"); !dpi.empty())
        options.dpi = static_cast<unsigned>(std::stoul(dpi));
    const std::wstring failure = environment(L"VELMORA_FAKE_FAILURE");
    options.engineFails = failure == L"engine";
    options.viewFails = failure == L"view";
    options.reportPath = environment(L"VELMORA_FAKE_REPORT");
    return options;
}

FakeEngine::FakeEngine(Options options)
    : m_options(std::move(options))
{}

std::wstring FakeEngine::assetFolderName() const
{
    return L"fake_assets";
}

unsigned FakeEngine::monitorDpi(HMONITOR)
{
    return m_options.dpi;
}

std::unique_ptr<win::ViewController>
FakeEngine::createViewController(int width, int height, const win::EngineProject &project)
{
    // The project and console lines come before the failure checks, so a run meant to fail still
    // reports them.
    record("project " + win::toUtf8(project.assetsPath) + "|" + win::toUtf8(project.icuDataPath) +
           "|" + win::toUtf8(project.applicationLibraryPath) + "|" + project.entrypoint);
    for (const std::string &argument : project.entrypointArguments)
        record("argument " + argument);
    // What the console step left behind, so that a test of it can say which branch ran.
    record(std::string("console ") + (GetConsoleWindow() ? "open" : "none") +
           (IsDebuggerPresent() ? " debugged" : ""));
    if (m_options.engineFails)
        return nullptr;
    record("view " + std::to_string(width) + "x" + std::to_string(height));
    // A failing view still yields a controller, only with a null window, unlike the failing engine
    // above, which yields none.
    m_lastView = m_options.viewFails ? nullptr : createView(width, height);
    auto controller = std::make_unique<FakeController>(*this, m_lastView);
    controller->m_consumedMessage = m_options.consumedMessage;
    controller->m_consumedResult = m_options.consumedResult;
    return controller;
}

void FakeEngine::resyncOutputStreams()
{
    record("resync");
}

void FakeEngine::record(std::string event)
{
    if (!m_options.reportPath.empty()) {
        // Opened and closed for each event, so another process can read it while this one runs.
        // Binary mode keeps the line end a single byte.
        std::ofstream report(std::filesystem::path(m_options.reportPath),
                             std::ios::app | std::ios::binary);
        report << event << '\n';
    }
    m_events.push_back(std::move(event));
}

} // namespace velmora::test
