#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace velmora {

class NavigatorKey;
class ZelkUpdater;

// The check at start: cleans the update folder, checks, and offers a newer version while the
// screen that asked is still on the stack. Covered by a page or with the window in the tray, it
// still is: the dialog waits there for the user.
QCoro::Task<> offerUpdateOnStart(ZelkUpdater &updater, NavigatorKey &navigator,
                                 QPointer<QWidget> context);

} // namespace velmora
