/*
 * Supplies the application with web screens and tabs that share one browser environment. The
 * factory builds a single EngineWebModules, which prepares the storage at once and gives each view
 * a context made from the same services, so views share cookies and sign-on state.
 */
#include "web_modules_plugin.h"

#include "web_context.h"
#include "web_module_screen.h"
#include "web_module_view.h"
#include "webview_env.h"

#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace velmora {

namespace {

// Takes the guarded pointer by value because the tab's callback may run after the view has been
// destroyed; the answer is then false.
QCoro::Task<bool> goBackIn(QPointer<WebModuleView> view)
{
    if (!view)
        co_return false;
    const bool wentBack = co_await view->goBackInPage();
    co_return wentBack;
}

class EngineWebModules final : public WebModules
{
public:
    explicit EngineWebModules(WebModuleServices services)
        : m_services(std::move(services))
        , m_environment(m_services.folders, m_services.developmentCaFile)
    {
        // Completes at once: it only finds or makes the profile's folder.
        m_environment.init();
    }

    QCoro::Task<> openScreen(ScreenStack &stack, WebTarget target, std::optional<qint64> id,
                             std::optional<QString> title) override
    {
        return WebModuleScreen::open(stack, context(), target, id, std::move(title));
    }

    RootWebTab makeTab(WebTarget target, std::function<void()> onLogout) override
    {
        // A tab has no title callback and is not marked as a screen, so the script for full-window
        // pages is left out.
        auto *view = new WebModuleView(
            context(), WebModuleViewConfig{target, std::nullopt, {}, std::move(onLogout), false});
        const QPointer<WebModuleView> guarded(view);
        return RootWebTab{view, [guarded] { return goBackIn(guarded); }};
    }

    void deleteCookies() override
    {
        // Asking for the profile creates it if no view has done so yet, so cookies stored by an
        // earlier run are deleted too.
        if (QWebEngineProfile *profile = m_environment.profile())
            profile->cookieStore()->deleteAllCookies();
    }

private:
    WebContext context()
    {
        return WebContext{m_services.sso, m_environment, m_services.launcher,
                          m_services.platformHost, m_services.attachHandlers};
    }

    WebModuleServices m_services;
    // Declared after m_services because it is constructed from them; it is also destroyed before
    // them.
    WebViewEnv m_environment;
};

} // namespace

std::unique_ptr<WebModules> WebModulesPlugin::create(WebModuleServices services)
{
    return std::make_unique<EngineWebModules>(std::move(services));
}

} // namespace velmora
