#pragma once

#include <QString>
#include <QWebEngineScript>

namespace velmora {

// The scripts every view puts into the platform's pages, at document start, in the main frame,
// in the page's own world (the channel's half in a world of its own). Each one checks the page's
// host itself, so foreign pages are left alone. `platformHostName` is the host name without a port.
class InjectedScripts
{
public:
    // Marks the page as shown inside the application and adds the daily stylesheet and script.
    static QWebEngineScript inApp(const QString &platformHostName);
    // Marks the page as filling the whole window.
    static QWebEngineScript screen(const QString &platformHostName);
    // The script world that holds the view's web channel; page scripts never run in it.
    static constexpr quint32 kChannelWorld = QWebEngineScript::ApplicationWorld;

    // Gives platform pages over HTTPS `window.velmora.callHandler`, which returns a Promise of
    // the handler's answer. It hands each call to `channel`, running in the same page.
    static QWebEngineScript handlers(const QString &platformHostName);
    // Passes the page's calls to the application over the web channel, and the answers back.
    static QWebEngineScript channel(const QString &platformHostName);
};

} // namespace velmora
