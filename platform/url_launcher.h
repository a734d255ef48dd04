#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace velmora {

// Hands an address to the system: web addresses to the default browser, other schemes to the
// application registered for them.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    // False when the system found nothing to open it with.
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

} // namespace velmora
