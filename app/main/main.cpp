/*
 * Wires the services together and decides which screen the user sees. The constructor builds the
 * services in order of dependence, start() runs the start-up steps, and mount() puts the root or
 * the login screen into the host window. Screens get their abilities as lambdas that capture the
 * Application, so it must outlive their calls. Later changes go through m_navigator: a login swaps
 * in the root screen, and the end of a session stops the calls before the login screen returns.
 */
#include "main.h"

#include "core/accounts.h"
#include "core/api_client.h"
#include "core/avatar_loader.h"
#include "core/session.h"
#include "core/startup.h"
#include "elements/avatar_cache.h"
#include "elements/empty_state.h"
#include "kit/dialog.h"
#include "kit/navigator_key.h"
#include "kit/screen_stack.h"
#include "platform/app_version.h"
#include "platform/diagnostic_log.h"
#include "platform/host_process.h"
#include "platform/speech_recognizer.h"
#include "platform/url_launcher.h"
#include "screens/call_settings_screen.h"
#include "screens/diagnostics_screen.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "screens/notifications_screen.h"
#include "screens/root_screen.h"
#include "screens/settings_screen.h"
#include "screens/stack_call_screens.h"
#include "screens/team_screen.h"
#include "screens/update_dialog.h"
#include "screens/update_on_start.h"
#include "screens/velmora_app.h"
#include "screens/web_modules_loader.h"
#include "services/arena_call_service.h"
#include "services/desktop_call_service.h"
#include "services/push_service.h"
#include "services/speech_bridge.h"
#include "services/web_sso.h"
#include "services/zelk_updater.h"
#include "theme/brand.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>

namespace velmora {

// Members are initialised in the order the class declares them, and many take references to
// earlier ones, so moving a declaration can dereference a pointer that is still null. Preferences,
// secure store, URL launcher, known folders and window are dereferenced unchecked and must be
// supplied. The config parameter has been moved from, so m_config is read instead.
Application::Application(PlatformServices services, AppConfig config, QWidget *hostWindow)
    : m_services(services)
    , m_config(std::move(config))
    , m_hostWindow(hostWindow)
    , m_session(std::make_unique<Session>(*services.preferences, *services.secureStore))
    , m_accounts(std::make_unique<Accounts>(*services.secureStore, *m_session))
    , m_api(std::make_unique<ApiClient>(m_config.platformHost, *m_session, *m_accounts))
    , m_avatarLoader(std::make_unique<AvatarLoader>())
    , m_webSso(std::make_unique<WebSso>(*m_api))
    , m_updater(std::make_unique<ZelkUpdater>(
          ZelkUpdater::Services{m_config.platformHost, services.appVersion, services.knownFolders,
                                services.installerLauncher,
                                // At once: the installer replaces the program.
                                [] { std::_Exit(0); }}))
    , m_speech(std::make_unique<SpeechBridge>(services.speech, services.microphone))
    , m_web(std::make_unique<WebModulesLoader>(
          WebModuleServices{*m_webSso, *services.urlLauncher, *services.knownFolders,
                            m_config.platformHost, m_config.developmentCaFile,
                            [this](ScriptHandlers &page) { m_speech->attach(page); }},
          *services.preferences))
{
    // LoginRedirect is a private base, so the conversion from this works only inside the class. It
    // lets the API client reach replaceAllWithLogin().
    m_api->setLoginRedirect(this);
    // Every avatar of the process goes through the one shared cache.
    AvatarCache::global().setLoader(m_avatarLoader.get());
    // Has to exist before the two call services below, since both are given a reference to it.
    m_callScreens = std::make_unique<StackCallScreens>(
        m_navigator, [this](qint64 sessionId, std::function<void()> closed) {
            return openArenaRoom(sessionId, std::move(closed));
        });
    ArenaCallService::Services arena{*services.preferences, *m_callScreens, m_config.platformHost};
    arena.appVersion = services.appVersion;
    arena.notifier = services.notifier;
    m_arena = std::make_unique<ArenaCallService>(std::move(arena));
    DesktopCallService::Services calls{
        *m_api,   *m_session,    *services.preferences, *services.window, *services.knownFolders,
        *m_arena, *m_callScreens};
    calls.appVersion = services.appVersion;
    calls.tray = services.tray;
    // A development run must not make the desktop start a build-tree program at every sign-in.
    calls.autostart =
        m_config.isDevelopment() && !m_config.developmentAutostart ? nullptr : services.autostart;
    calls.sound = services.ringSound;
    calls.executablePath = launcherPath(QCoreApplication::applicationFilePath());
    calls.assetFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/assets/desktop");
    calls.pollInterval = std::chrono::milliseconds(m_config.callPollMs);
    // Built last and declared after the services it refers to, so it is also destroyed before
    // them.
    m_calls = std::make_unique<DesktopCallService>(std::move(calls));
}

// Defined here, where the service classes are complete; the header only declares them, and
// unique_ptr needs the full type to delete.
Application::~Application() = default;

QWidget *Application::makeLoginScreen(const QString &notice, const QString &email)
{
    return new LoginScreen({*m_api, *m_accounts,
                            [this](const QUrl &url) { m_services.urlLauncher->open(url); },
                            [this] { signedIn(); }},
                           notice, email);
}

namespace {

// Gives functions that are not coroutines themselves a finished task to return, so their callers
// can await it as usual.
QCoro::Task<> nothingToOpen()
{
    co_return;
}

QCoro::Task<bool> wentNowhere()
{
    co_return false;
}

// A tab's page when the browser module cannot be loaded: the installation lacks a part.
QWidget *missingBrowser()
{
    return standAlone(
        new EmptyState(QStringLiteral("cloud_off"), QStringLiteral("Pagina nu se poate deschide"),
                       QStringLiteral("Lipsește o parte a aplicației. Reinstalează aplicația.")));
}

// Keeps the callback in the coroutine's own frame while the page is open and runs it once the
// page's task completes. The stack comes as a QPointer, so one already destroyed reads as null.
QCoro::Task<> openRoomScreen(QPointer<ScreenStack> stack, WebModulesLoader &web, qint64 sessionId,
                             std::function<void()> closed)
{
    WebModules *modules = stack ? web.modules() : nullptr;
    if (!modules)
        co_return;
    const std::optional<qint64> id = sessionId;
    const std::optional<QString> noTitle;
    co_await modules->openScreen(*stack, WebTarget::arenaRoom, id, noTitle);
    if (closed)
        closed();
}

} // namespace

QCoro::Task<> Application::openWebPage(WebTarget target, std::optional<qint64> id,
                                       std::optional<QString> title)
{
    ScreenStack *stack = m_navigator.stack();
    // The browser module is asked for only when there is a stack to show a page on.
    WebModules *modules = stack ? m_web->modules() : nullptr;
    if (!modules)
        return nothingToOpen();
    if (target == WebTarget::arenaRoom && id) {
        // A room entered from a page is the same one room as a room that a call opens.
        std::optional<QCoro::Task<>> page;
        // The lambda captures locals by reference and the result is read right after the call, so
        // it has to run inside openRoom() and not later. If it isn't run, the caller gets a task
        // that is already done.
        m_callScreens->openRoom(*id, [&] {
            page.emplace(modules->openScreen(*stack, target, id, std::move(title)));
            return true;
        });
        return page ? std::move(*page) : nothingToOpen();
    }
    return modules->openScreen(*stack, target, id, std::move(title));
}

TeamScreen::Services Application::teamServices()
{
    return {*m_api,
            [this](WebTarget target, std::optional<qint64> id, std::optional<QString> title) {
                return openWebPage(target, id, std::move(title));
            }};
}

// The lambdas look up their service when called, so the settings page sees the state of that
// moment and not of its creation.
SettingsScreen::Services Application::settingsServices()
{
    SettingsScreen::Services services{*m_services.preferences, m_config.platformHost,
                                      m_services.appVersion};
    services.needsSetup = [this] { return m_arena->needsSetup(); };
    services.openCallSettings = [this] { return openCallSettings(); };
    services.checkForUpdate = [this] { return m_updater->check(); };
    services.showUpdateDialog = [this](QWidget *, ZelkUpdateInfo info) {
        return showUpdateDialog(std::move(info));
    };
    // The task is dropped on purpose: a QCoro task starts when called and runs on without its
    // handle.
    services.quit = [this] { askToQuit(); };
    services.openDiagnostics = [this] {
        DiagnosticsScreen::Services diagnostics{
            [this] { return diagnosticsState(); },
            [this](int count) {
                return m_services.log ? m_services.log->recentLines(count) : QStringList();
            },
            [this](const QString &folder) {
                m_services.urlLauncher->open(QUrl::fromLocalFile(folder));
            },
        };
        m_navigator.push(new DiagnosticsScreen(std::move(diagnostics)));
    };
    return services;
}

// Gathers the page's data from the services. The log, microphone, speech and version services may
// be absent, and their fields then keep their defaults.
QCoro::Task<DiagnosticsState> Application::diagnosticsState()
{
    DiagnosticsState state;
    if (AppVersion *version = m_services.appVersion) {
        state.version = version->version();
        state.buildNumber = version->buildNumber();
    }
    state.system = QSysInfo::prettyProductName();
    state.platformHost = m_config.platformHost;
    // The Application can be destroyed while a co_await is suspended, so the guard is tested after
    // each one before a member is touched. In that case the partly filled state is returned.
    const QPointer<Application> self(this);
    const bool signedIn = co_await m_session->isLoggedIn();
    if (!self)
        co_return state;
    if (signedIn) {
        const SessionUser user = co_await m_session->user();
        if (!self)
            co_return state;
        state.userName = user.name;
        state.userEmail = user.email.value_or(QString());
    }
    const DesktopCallService::PollRecord poll = m_calls->lastPoll();
    // An invalid time means no poll has been recorded, and lastPoll then stays unset.
    if (poll.at.isValid())
        state.lastPoll = DiagnosticsState::Poll{poll.at, poll.succeeded, poll.calls, poll.message};
    state.trayHere = m_calls->trayHere();
    if (m_calls->autostartHere())
        state.autostartOn = m_calls->autostartOn();
    if (m_services.microphone)
        state.microphone = m_services.microphone->deviceName();
    if (m_services.speech)
        state.dictationLanguages = m_services.speech->languages();
    state.browserModule = QDir::toNativeSeparators(m_web->modulePath());
    // The order matters: a module that failed to load may still have its file on disk, and testing
    // the file first would report it as not yet loaded. The path is read without calling
    // modules().
    state.browser = m_web->isLoaded()                        ? DiagnosticsState::Browser::loaded
                    : m_web->loadFailed()                    ? DiagnosticsState::Browser::failed
                    : QFileInfo::exists(m_web->modulePath()) ? DiagnosticsState::Browser::notYet
                                                             : DiagnosticsState::Browser::missing;
    if (m_services.log)
        state.logFolder = QDir::toNativeSeparators(m_services.log->folder());
    co_return state;
}

QCoro::Task<> Application::openCallSettings()
{
    CallSettingsScreen::Services services{
        *m_services.preferences,
        *m_api,
        *m_session,
        [this] { return m_calls->autostartOn(); },
        [this](bool on) { return m_calls->setAutostart(on); },
        {},
        [this] { return m_calls->trayHere(); },
    };
    auto *page = new CallSettingsScreen(std::move(services));
    co_await m_navigator.push(page);
}

// Completes at once when no stack is attached, since there is nowhere to show the dialog.
QCoro::Task<> Application::showUpdateDialog(ZelkUpdateInfo info)
{
    if (ScreenStack *stack = m_navigator.stack())
        co_await UpdateDialog::show(*stack, *m_updater, std::move(info));
}

QCoro::Task<> Application::openTeamPage(qint64 teamId, QString teamName)
{
    auto *page = new TeamScreen(teamServices(), teamId, std::move(teamName), false);
    co_await m_navigator.push(page);
}

// Builds a native tab along with the callbacks the root screen uses to drive it. The callbacks
// hold QPointers, so calling one after its page has been deleted does nothing. Each branch
// returns, so the actions are moved from at most once. A tab not handled here gives an empty
// RootPage.
RootPage Application::makeRootPage(RootTab tab, RootPageActions actions)
{
    if (tab == RootTab::notifications) {
        NotificationsScreen::Services services{
            *m_api,
            [this](WebTarget target, std::optional<qint64> id) {
                return openWebPage(target, id, std::nullopt);
            },
            {},
        };
        auto *screen = new NotificationsScreen(std::move(services), std::move(actions.setUnread));
        const QPointer<NotificationsScreen> guarded(screen);
        return RootPage{screen, [guarded] {
                            if (guarded)
                                guarded->load();
                        }};
    }
    if (tab == RootTab::team) {
        // Staff only; it reloads by pull-to-refresh, never when its tab is chosen again.
        return RootPage{new TeamScreen(teamServices(), std::nullopt, std::nullopt, true), {}};
    }
    if (tab != RootTab::home)
        return {};
    HomeScreen::Services services{
        *m_api,
        *m_accounts,
        m_config.platformHost,
        [this](WebTarget target, std::optional<qint64> id, std::optional<QString> title) {
            return openWebPage(target, id, std::move(title));
        },
        [this](qint64 teamId, QString teamName) {
            return openTeamPage(teamId, std::move(teamName));
        },
        [this](HomeSettingsRequest request) {
            m_navigator.push(new SettingsScreen(std::move(request), settingsServices()));
        },
        {},
        [this] { return m_session->user(); },
    };
    auto *home = new HomeScreen(std::move(services),
                                {std::move(actions.openNotifications), std::move(actions.logout),
                                 std::move(actions.setUnread)});
    const QPointer<HomeScreen> guarded(home);
    // Home alone fills the third member, which opens the settings from outside the page.
    return RootPage{home,
                    [guarded] {
                        if (guarded)
                            guarded->load();
                    },
                    [guarded] {
                        if (guarded)
                            guarded->openSettings();
                    }};
}

// Supplies the root screen with its tabs and its ways out. Web tabs come from the browser module;
// if that is unavailable, a placeholder page takes the tab's place and its callback answers false.
QWidget *Application::makeRootScreen()
{
    RootScreen::Services services{
        *m_session,
        *m_api,
        [this](WebTarget target, std::function<void()> onLogout) {
            if (WebModules *modules = m_web->modules())
                return modules->makeTab(target, std::move(onLogout));
            return RootWebTab{missingBrowser(), [] { return wentNowhere(); }};
        },
        [this](RootTab tab, RootPageActions actions) {
            return makeRootPage(tab, std::move(actions));
        },
        [this] { m_web->deleteCookies(); },
        [this](const QString &notice) {
            // Ends the call session before the screens are replaced, the same order as in
            // replaceAllWithLogin().
            m_calls->endSession();
            m_navigator.replaceAll(makeLoginScreen(notice));
        },
        [this](QWidget *context) { offerUpdateOnStart(*m_updater, m_navigator, context); },
        nullptr,
        {},
    };
    return new RootScreen(std::move(services));
}

QCoro::Task<> Application::askToQuit()
{
    ScreenStack *stack = m_navigator.stack();
    // Pressing Ctrl+Q again while the question is open must not stack a second dialog, so the flag
    // is set before the wait and cleared after it.
    if (!stack || m_askingToQuit || m_calls->quitting())
        co_return;
    m_askingToQuit = true;
    const bool confirmed = co_await askYesNo(
        *stack, QStringLiteral("Închizi Velmora?"),
        QStringLiteral("Apelurile echipei nu te vor mai suna pe acest calculator până deschizi "
                       "din nou Velmora."),
        QStringLiteral("Rămân"), QStringLiteral("Ieșire"), Brand::navy);
    m_askingToQuit = false;
    if (confirmed)
        co_await m_calls->quit();
}

// Runs when the login screen reports success. The mounted VelmoraApp stays; only the pages on its
// stack are exchanged for a new root screen.
void Application::signedIn()
{
    PushService::registerToken(*m_calls);
    m_navigator.replaceAll(makeRootScreen());
}

// The result says whether a stack was there to open the room on, not that the room has closed. The
// coroutine carries on after the return and reports the closing through the callback.
bool Application::openArenaRoom(qint64 sessionId, std::function<void()> closed)
{
    ScreenStack *stack = m_navigator.stack();
    if (!stack)
        return false;
    openRoomScreen(stack, *m_web, sessionId, std::move(closed));
    return true;
}

// The API client can call this before anything is mounted. Without a stack only the call session
// is ended, and the first screen is left to mount().
void Application::replaceAllWithLogin(const QString &notice, const QString &email)
{
    // Whatever rang belonged to the session that just ended.
    m_calls->endSession();
    if (m_navigator.hasStack())
        m_navigator.replaceAll(makeLoginScreen(notice, email));
}

// The steps and the arguments live in this coroutine's frame, so they last until runStartup() has
// finished. Its mount step is what creates the first screen.
QCoro::Task<> Application::start(QStringList arguments)
{
    const StartupSteps steps{*m_calls, *m_web, *m_session, [this](bool in) { mount(in); }};
    co_await runStartup(steps, arguments);
}

void Application::mount(bool signedIn)
{
    // The host window is held by a QPointer and may have been closed during start-up; then nothing
    // is mounted and mounted() is not emitted.
    if (!m_hostWindow)
        return;
    QWidget *first = signedIn ? makeRootScreen() : makeLoginScreen({});
    m_root = new VelmoraApp(m_navigator, signedIn, first, m_hostWindow);
    // A host that brings its own layout keeps it, and the root is added to that one.
    if (!m_hostWindow->layout()) {
        auto *layout = new QVBoxLayout(m_hostWindow);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_hostWindow->layout()->addWidget(m_root);
    // Quitting must not need the tray: some desktops have none.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), m_hostWindow);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, [this] { askToQuit(); });
    // Emitted last, so that listeners find root() set and already placed in the window.
    emit mounted(signedIn);
}

} // namespace velmora
