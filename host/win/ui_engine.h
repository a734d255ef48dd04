#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::win {

// What the engine loads: its asset folder, the ICU data and the application library, as paths
// relative to the program's folder, and the arguments for the application's entry point.
struct EngineProject
{
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationLibraryPath;
    std::string entrypoint; // empty: the default entry point
    std::vector<std::string> entrypointArguments;
};

// Each path is the folder, a backslash and the file or folder name.
EngineProject engineProject(const std::wstring &folder, const std::wstring &assetFolderName);

// A running engine with its view. Releasing it shuts both down.
class ViewController
{
public:
    virtual ~ViewController() = default;

    // The view's window, or none when the view could not be made.
    virtual HWND viewWindow() const = 0;
    // Hands the engine the native sides of the platform services.
    virtual void registerNativeServices() = 0;
    // The engine and its services see top-level messages first; a value means consumed.
    virtual std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wparam,
                                                         LPARAM lparam) = 0;
    virtual void reloadSystemFonts() = 0;
    // Called once, on this thread, after the next frame has been drawn.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    virtual void forceRedraw() = 0;
};

// The UI engine as the host sees it; the Windows build plugs the real one in, tests a fake.
class UiEngine
{
public:
    virtual ~UiEngine() = default;

    virtual std::wstring assetFolderName() const = 0;
    virtual unsigned monitorDpi(HMONITOR monitor) = 0;
    // Starts the engine with the project and makes a view of that size; none when the engine
    // cannot start.
    virtual std::unique_ptr<ViewController> createViewController(int width, int height,
                                                                 const EngineProject &project) = 0;
    virtual void resyncOutputStreams() = 0;
};

} // namespace velmora::win
