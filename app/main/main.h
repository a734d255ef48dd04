#pragma once

#include "core/api_client.h"
#include "core/app_config.h"
#include "core/diagnostics.h"
#include "kit/navigator_key.h"
#include "platform/platform_services.h"
#include "screens/root_screen.h"
#include "screens/settings_screen.h"
#include "screens/team_screen.h"
#include "screens/velmora_app.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace velmora {

class Accounts;
class ArenaCallService;
class AvatarLoader;
class DesktopCallService;
class StackCallScreens;
class WebSso;
class ZelkUpdater;
class Session;
class SpeechBridge;
class WebModulesLoader;

// The composition root: owns the application's services, runs the start-up sequence and mounts
// the application root into the host's window.
class Application : public QObject, private LoginRedirect
{
    Q_OBJECT

public:
    Application(PlatformServices services, AppConfig config, QWidget *hostWindow);
    ~Application() override;

    // The start-up sequence; completes once the root has been mounted. Not "main": Qt for Windows
    // renames main to qMain in the program that defines it, and not in this library.
    QCoro::Task<> start(QStringList arguments);

    Session &session() { return *m_session; }
    ApiClient &api() { return *m_api; }
    WebModulesLoader &web() { return *m_web; }
    WebSso &webSso() { return *m_webSso; }
    DesktopCallService &calls() { return *m_calls; }
    ArenaCallService &arena() { return *m_arena; }
    VelmoraApp *root() const { return m_root; }

signals:
    void mounted(bool signedIn);

private:
    void mount(bool signedIn);
    void replaceAllWithLogin(const QString &notice, const QString &email) override;
    QWidget *makeLoginScreen(const QString &notice, const QString &email = {});
    QWidget *makeRootScreen();
    RootPage makeRootPage(RootTab tab, RootPageActions actions);
    TeamScreen::Services teamServices();
    SettingsScreen::Services settingsServices();
    // What the diagnostics page shows, as it is now.
    QCoro::Task<DiagnosticsState> diagnosticsState();
    // Pushes the call settings; completes when they have been closed.
    QCoro::Task<> openCallSettings();
    // Completes when the update dialog has been closed.
    QCoro::Task<> showUpdateDialog(ZelkUpdateInfo info);
    // Pushes a team's page over the root; completes when it has been closed.
    QCoro::Task<> openTeamPage(qint64 teamId, QString teamName);
    // Pushes a platform page over the root; completes when it has been closed.
    QCoro::Task<> openWebPage(WebTarget target, std::optional<qint64> id,
                              std::optional<QString> title);
    void signedIn();
    // Asks first, since calls stop ringing; then ends the program.
    QCoro::Task<> askToQuit();
    bool openArenaRoom(qint64 sessionId, std::function<void()> closed);

    PlatformServices m_services;
    AppConfig m_config;
    QPointer<QWidget> m_hostWindow;
    // The handle on the root's screen stack for what opens outside any screen (calls, sign-out).
    NavigatorKey m_navigator;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<Accounts> m_accounts;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<AvatarLoader> m_avatarLoader;
    std::unique_ptr<WebSso> m_webSso;
    std::unique_ptr<ZelkUpdater> m_updater;
    std::unique_ptr<SpeechBridge> m_speech;
    std::unique_ptr<WebModulesLoader> m_web;
    std::unique_ptr<StackCallScreens> m_callScreens;
    std::unique_ptr<ArenaCallService> m_arena;
    std::unique_ptr<DesktopCallService> m_calls;
    QPointer<VelmoraApp> m_root;
    bool m_askingToQuit = false;
};

} // namespace velmora
