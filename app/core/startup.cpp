#include "startup.h"

#include "journey_log.h"
#include "session.h"

namespace velmora {

QCoro::Task<> runStartup(StartupSteps steps, QStringList arguments)
{
    // The toolkit is ready once the host has built the window, and the desktop has no system
    // overlay to style, so the sequence begins with the window itself.
    co_await steps.calls.initWindow(arguments);
    qCDebug(startupStepsLog) << "window ready";
    co_await steps.browser.init();
    const bool signedIn = co_await steps.session.isLoggedIn();
    qCDebug(startupStepsLog) << "session read";
    // The device identifier must exist before any request or registration needs it.
    co_await steps.session.deviceId();
    if (signedIn)
        steps.calls.start();
    steps.mount(signedIn);
}

} // namespace velmora
