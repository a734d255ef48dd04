#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace velmora::win {

// A top-level window that is DPI-aware, follows the user's light or dark title bar and hosts one
// child content window filling its client area.
class Win32Window
{
public:
    struct Point
    {
        int x;
        int y;
    };
    struct Size
    {
        int width;
        int height;
    };
    using MonitorDpi = std::function<unsigned(HMONITOR)>;

    explicit Win32Window(MonitorDpi monitorDpi);
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden; origin and size are logical pixels, scaled to the DPI of the
    // monitor nearest the origin.
    bool Create(const std::wstring &title, const Point &origin, const Size &size);
    // True when the window was visible before.
    bool Show();
    void Destroy();
    void SetQuitOnClose(bool quitOnClose);
    void AttachContent(HWND content);

    HWND GetHandle() const { return m_window; }
    RECT GetClientArea() const;

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Called once the window exists; false fails Create.
    virtual bool OnCreated();
    virtual void OnDestroyed();

private:
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static Win32Window *GetThisFromHandle(HWND window);

    MonitorDpi m_monitorDpi;
    HWND m_window = nullptr;
    HWND m_child = nullptr;
    bool m_quitOnClose = false;
};

} // namespace velmora::win
