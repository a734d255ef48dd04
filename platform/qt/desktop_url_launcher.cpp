/*
 * Opens a URL through Qt's desktop services, without suspending the coroutine.
 */
#include "desktop_url_launcher.h"

#include <QDesktopServices>

namespace velmora {

QCoro::Task<bool> DesktopUrlLauncher::open(QUrl url)
{
    co_return QDesktopServices::openUrl(url);
}

} // namespace velmora
