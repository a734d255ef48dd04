/*
 * Starts the call service synchronously and returns an already finished task.
 */
#include "push_service.h"

#include "desktop_call_service.h"

namespace velmora {

QCoro::Task<> PushService::registerToken(DesktopCallService &calls)
{
    calls.start();
    co_return;
}

} // namespace velmora
