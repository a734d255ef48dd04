#pragma once

#include "platform/platform_services.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace velmora {
class Application;
class BuildAppVersion;
class Preferences;
class RotatingLog;
class SecureStore;
class StandardKnownFolders;
class UrlLauncher;
class WidgetWindowService;
} // namespace velmora

namespace screens {

// The real application in the host window, pointed at the simulator, with platform services of
// its own: preferences in a scratch folder and secrets kept in memory, so the run never touches
// the user's data; no tray, sound, autostart or installer.
class Client
{
public:
    Client(QWidget *window, QString platformHost, QString caFile, QString folder);
    ~Client();

    // Builds the application and runs its start-up until its first screen is mounted.
    bool start(int timeoutMs);
    velmora::Application *application() const { return m_application.get(); }

private:
    QWidget *m_window;
    QString m_platformHost;
    QString m_caFile;
    QString m_folder;
    std::unique_ptr<velmora::Preferences> m_preferences;
    std::unique_ptr<velmora::SecureStore> m_secrets;
    std::unique_ptr<velmora::StandardKnownFolders> m_folders;
    std::unique_ptr<velmora::BuildAppVersion> m_version;
    std::unique_ptr<velmora::WidgetWindowService> m_windowService;
    std::unique_ptr<velmora::UrlLauncher> m_urls;
    std::unique_ptr<velmora::RotatingLog> m_log;
    velmora::PlatformServices m_services;
    std::unique_ptr<velmora::Application> m_application;
};

} // namespace screens
