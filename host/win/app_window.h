#pragma once

#include "ui_engine.h"
#include "win32_window.h"

#include <memory>

namespace velmora::win {

// The main window: hosts the engine's view and shows itself on the first frame unless the
// program was started hidden.
class AppWindow : public Win32Window
{
public:
    AppWindow(UiEngine &engine, EngineProject project);

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreated() override;
    void OnDestroyed() override;

private:
    UiEngine &m_engine;
    EngineProject m_project;
    std::unique_ptr<ViewController> m_controller;
};

} // namespace velmora::win
