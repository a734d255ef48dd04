/*
 * Hosts the engine's view in a Win32 window. The project paths are stored at construction and used
 * once the native window exists, when the view controller is created and its view attached. From
 * then until destruction, the controller sees each message before the base class does.
 */
#include "app_window.h"

#include "command_line.h"

namespace velmora::win {

EngineProject engineProject(const std::wstring &folder, const std::wstring &assetFolderName)
{
    EngineProject project;
    project.assetsPath = folder + L"\\" + assetFolderName;
    project.icuDataPath = folder + L"\\icudtl.dat";
    project.applicationLibraryPath = folder + L"\\app.so";
    return project;
}

// The base class is built before m_engine is set, so the lambda captures the parameter. It holds a
// reference, so the engine must outlive the window.
AppWindow::AppWindow(UiEngine &engine, EngineProject project)
    : Win32Window([&engine](HMONITOR monitor) { return engine.monitorDpi(monitor); })
    , m_engine(engine)
    , m_project(std::move(project))
{}

bool AppWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;
    const RECT frame = GetClientArea();
    m_controller = m_engine.createViewController(frame.right - frame.left, frame.bottom - frame.top,
                                                 m_project);
    if (!m_controller || !m_controller->viewWindow())
        return false;
    m_controller->registerNativeServices();
    AttachContent(m_controller->viewWindow());
    m_controller->setNextFrameCallback([this] {
        if (!holdsHiddenSwitch(GetCommandLineW()))
            Show();
    });
    // Asked for only after the callback is in place, so the resulting frame can show the window.
    m_controller->forceRedraw();
    return true;
}

void AppWindow::OnDestroyed()
{
    // Released before the base class finishes its teardown; the pointer is null afterwards, so
    // later messages skip the engine.
    m_controller.reset();
    Win32Window::OnDestroyed();
}

LRESULT AppWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (m_controller) {
        if (const auto result =
                m_controller->handleTopLevelMessage(window, message, wparam, lparam))
            return *result;
        // Not consumed here: the base class still receives the message after the fonts are
        // reloaded.
        if (message == WM_FONTCHANGE)
            m_controller->reloadSystemFonts();
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

} // namespace velmora::win
