#pragma once

#include <QString>
#include <QWebEngineScript>

namespace velmora {

// The scripts every view puts into the platform's pages, at document start, in the main frame,
// in the page's own world. Each one checks the page's host itself, so foreign pages are left
// alone. `platformHostName` is the host name without a port.
class InjectedScripts
{
public:
    // Marks the page as shown inside the application and adds the daily stylesheet and script.
    static QWebEngineScript inApp(const QString &platformHostName);
    // Marks the page as filling the whole window.
    static QWebEngineScript screen(const QString &platformHostName);
    // Gives platform pages over HTTPS `window.velmora.callHandler`.
    static QWebEngineScript handlers(const QString &platformHostName);
};

} // namespace velmora
