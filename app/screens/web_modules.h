#pragma once

#include "core/web_target.h"
#include "screens/root_screen.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class KnownFolders;
class ScreenStack;
class ScriptHandlers;
class UrlLauncher;
class WebSso;

// What the pages need from the application. Every reference outlives the pages.
struct WebModuleServices
{
    WebSso &sso;
    UrlLauncher &launcher;
    KnownFolders &folders;
    QString platformHost;      // host, or host:port in development
    QString developmentCaFile; // the development authority the pages trust (empty: none)
    // Registers the application's named handlers on each new page (dictation); may be empty.
    std::function<void(ScriptHandlers &handlers)> attachHandlers;
};

// The platform's pages inside the application. The browser module implements it; the program
// loads that module the first time a page opens, so a start that shows no page never pays for
// the browser engine.
class WebModules
{
public:
    virtual ~WebModules() = default;

    // Pushes one page over the window; completes once it has been closed.
    virtual QCoro::Task<> openScreen(ScreenStack &stack, WebTarget target, std::optional<qint64> id,
                                     std::optional<QString> title) = 0;
    // The page of a root tab; `onLogout` runs when the page tries to sign out.
    virtual RootWebTab makeTab(WebTarget target, std::function<void()> onLogout) = 0;
    // Deletes every cookie of the pages' profile; failures are ignored.
    virtual void deleteCookies() = 0;
};

// The entry point of the browser module.
class WebModulesFactory
{
public:
    virtual ~WebModulesFactory() = default;
    virtual std::unique_ptr<WebModules> create(WebModuleServices services) = 0;
};

} // namespace velmora

#define VelmoraWebModulesFactory_iid "ro.velmora.desktop.WebModulesFactory/1"
Q_DECLARE_INTERFACE(velmora::WebModulesFactory, VelmoraWebModulesFactory_iid)
