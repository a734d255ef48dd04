/*
 * Ties a Win32 window to a C++ object, so that its messages arrive at a virtual handler. Create
 * registers the shared class and passes the object through CreateWindowExW; WndProc stores it with
 * the window on WM_NCCREATE, and later messages find it there and go to HandleMessage. Destroy can
 * be entered twice for one window, by the caller and again from WM_DESTROY. A count of live
 * objects decides when the class may be unregistered.
 */
#include "win32_window.h"

#include "dpi_scaling.h"
#include "host_identity.h"
#include "resource_ids.h"
#include "title_bar_theme.h"

namespace velmora::win {
namespace {

// Process-wide: the first Create registers the class, the last window object to go removes it.
int liveWindows = 0;
bool classRegistered = false;

void registerWindowClass(WNDPROC procedure)
{
    if (classRegistered)
        return;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(VELMORA_ICON_RESOURCE));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    // A failed registration is retried by the next Create rather than remembered.
    classRegistered = RegisterClassW(&windowClass) != 0;
}

// Fails while a window of the class still exists (Destroy runs again from inside WM_DESTROY);
// the flag then stays set and the outer Destroy unregisters once the window is gone.
void unregisterWindowClass()
{
    if (UnregisterClassW(windowClassName, GetModuleHandleW(nullptr)))
        classRegistered = false;
}

} // namespace

Win32Window::Win32Window(MonitorDpi monitorDpi)
    : m_monitorDpi(std::move(monitorDpi))
{
    ++liveWindows;
}

Win32Window::~Win32Window()
{
    // Counted down first, so that Destroy sees zero for the last object and unregisters the class.
    // Derived overrides no longer run from here, so a derived OnDestroyed needs an earlier
    // Destroy.
    --liveWindows;
    Destroy();
}

bool Win32Window::Create(const std::wstring &title, const Point &origin, const Size &size)
{
    // Lets one object be created again; it is still counted, so the class stays registered.
    Destroy();
    registerWindowClass(WndProc);

    const POINT target{origin.x, origin.y};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    // At 144 DPI, origin 10,10 and size 1200 by 800 become 15,15 and 1800 by 1200; without a
    // callback, 96 gives a scale of 1.
    const double scale = scaleForDpi(m_monitorDpi ? m_monitorDpi(monitor) : 96);
    HWND window = CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  scaledToDpi(origin.x, scale), scaledToDpi(origin.y, scale),
                                  scaledToDpi(size.width, scale), scaledToDpi(size.height, scale),
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    // A false result leaves the window in existence until Destroy, another Create or the
    // destructor removes it.
    return OnCreated();
}

bool Win32Window::Show()
{
    return ShowWindow(m_window, SW_SHOWNORMAL) != FALSE;
}

void Win32Window::Destroy()
{
    // Runs before the handle is checked, so an override is called even without a window and again
    // from WM_DESTROY; it must tolerate repeats.
    OnDestroyed();
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (liveWindows == 0 && classRegistered)
        unregisterWindowClass();
}

void Win32Window::SetQuitOnClose(bool quitOnClose)
{
    m_quitOnClose = quitOnClose;
}

void Win32Window::AttachContent(HWND content)
{
    m_child = content;
    // Reparented first, because MoveWindow takes a child's coordinates relative to its parent's
    // client area.
    SetParent(content, m_window);
    const RECT frame = GetClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
    SetFocus(m_child);
}

RECT Win32Window::GetClientArea() const
{
    RECT frame{};
    GetClientRect(m_window, &frame);
    return frame;
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // The window is already going; clearing the handle keeps the nested Destroy from calling
        // DestroyWindow again.
        m_window = nullptr;
        Destroy();
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows supplies this rectangle in physical pixels for the new DPI, so no scaling is
        // applied; a changed size then brings WM_SIZE, which refits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_child) {
            const RECT frame = GetClientArea();
            MoveWindow(m_child, frame.left, frame.top, frame.right - frame.left,
                       frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (m_child)
            SetFocus(m_child);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::OnCreated()
{
    return true;
}

void Win32Window::OnDestroyed() {}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        // Set here rather than in Create, because messages such as WM_SIZE can be handled before
        // CreateWindowExW returns and need the handle.
        self->m_window = window;
    } else if (Win32Window *self = GetThisFromHandle(window)) {
        return self->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

Win32Window *Win32Window::GetThisFromHandle(HWND window)
{
    return reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

} // namespace velmora::win
