#pragma once

#include <QCoro/QCoroTask>

namespace velmora {

class DesktopCallService;

// What sign-in calls once the user is in. The desktop has no push token: calls arrive by
// polling, so this only starts the poll.
class PushService
{
public:
    static QCoro::Task<> registerToken(DesktopCallService &calls);
};

} // namespace velmora
