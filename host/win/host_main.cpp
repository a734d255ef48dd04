#include "host_main.h"

#include "app_window.h"
#include "command_line.h"
#include "console_attach.h"
#include "host_identity.h"
#include "single_instance.h"

#include <objbase.h>

namespace velmora::win {

int runHost(UiEngine &engine)
{
    // Before anything else: a second start only brings the first one forward, even with --hidden.
    if (!claimSingleInstance(singleInstanceMutexName(applicationId))) {
        bringRunningInstanceForward(windowClassName, windowTitle);
        return 0;
    }

    attachConsole(systemConsoleCalls(), [&engine] { engine.resyncOutputStreams(); });
    // Browser views and the system's dialogs want a single-threaded apartment on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = engineProject(L"data", engine.assetFolderName());
    project.entrypointArguments = entryArguments(GetCommandLineW());

    auto window = std::make_unique<AppWindow>(engine, std::move(project));
    int exitCode = 0;
    if (window->Create(windowTitle, {10, 10}, {1200, 800})) {
        window->SetQuitOnClose(true);
        MSG message;
        // GetMessage gives -1 on failure; stop then instead of spinning.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    } else {
        exitCode = 1;
    }
    window.reset();
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitCode;
}

} // namespace velmora::win
