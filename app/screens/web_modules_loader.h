#pragma once

#include "core/startup.h"
#include "screens/web_modules.h"

#include <QString>

#include <memory>

namespace velmora {

class Preferences;

// Loads the browser module on first use and keeps it for the rest of the process (the engine
// cannot be unloaded). Cookies deleted while it was not loaded are deleted when it loads,
// before any page can use them.
class WebModulesLoader final : public BrowserEnvironment
{
public:
    static constexpr auto kModuleName = "velmora_web";
    static const QString kCookiesClearPending;

    // `folder` holds the module; by default the program's own folder.
    WebModulesLoader(WebModuleServices services, Preferences &preferences, QString folder = {});
    ~WebModulesLoader() override;

    // Nothing on the start path: the module prepares its folder when it loads.
    QCoro::Task<> init() override;

    // The loaded module; null when it cannot be loaded (the reason is on the warning output,
    // and the next call tries again).
    WebModules *modules();
    bool isLoaded() const { return m_modules != nullptr; }
    // Where the module is looked for, and whether loading it failed.
    QString modulePath() const;
    bool loadFailed() const { return m_loadFailed; }
    void deleteCookies();

private:
    WebModuleServices m_services;
    Preferences &m_preferences;
    QString m_folder;
    std::unique_ptr<WebModules> m_modules;
    bool m_loadFailed = false;
};

} // namespace velmora
