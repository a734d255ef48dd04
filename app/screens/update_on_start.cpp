/*
 * Cleans up after earlier updates, checks for a newer version and offers it.
 */
#include "update_on_start.h"

#include "kit/navigator_key.h"
#include "kit/screen_stack.h"
#include "update_dialog.h"

namespace velmora {

QCoro::Task<> offerUpdateOnStart(ZelkUpdater &updater, NavigatorKey &navigator,
                                 QPointer<QWidget> context)
{
    updater.cleanup();
    const ZelkUpdateInfo info = co_await updater.check();
    // Looked up after the check, since the stack or the asking screen may go during the wait.
    ScreenStack *stack = navigator.stack();
    if (!info.available || !context || !stack || !stack->contains(context))
        co_return;
    co_await UpdateDialog::show(*stack, updater, info);
}

} // namespace velmora
