// Opens one web module screen against a running platform simulator and reports how long the
// page took from `open` to its load finishing; the benchmark measures the process tree's memory
// while it stays open.
//   velmora_web_probe --platform-host=H:P --dev-ca=FILE --email=E --password=P
//                     [--target=KEY] [--id=N] [--shot=FILE] [--quit-after-shot]
#include "core/accounts.h"
#include "core/api_client.h"
#include "core/app_config.h"
#include "core/session.h"
#include "kit/screen_stack.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"
#include "platform/qt/standard_known_folders.h"
#include "platform/url_launcher.h"
#include "services/web_sso.h"
#include "theme/brand.h"
#include "web/web_module_screen.h"
#include "web/web_module_view.h"
#include "web/webview_env.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace velmora;

namespace {

// Stands in for the system's URL opener: a hand-off is printed and answered with true, as if it
// had been taken, so no other program starts during a measurement.
class PrintingLauncher final : public UrlLauncher
{
public:
    QCoro::Task<bool> open(QUrl url) override
    {
        std::printf("hand-off %s\n", qUtf8Printable(url.toString()));
        // Flushed at once, since piped output is buffered and the process goes on running after
        // this line.
        std::fflush(stdout);
        co_return true;
    }
};

// Returns what follows `--name=` in the first matching argument. `--id=42` gives "42", while `--id
// 42` is not recognised. A missing option and one with nothing after the equals sign both give an
// empty string.
QString option(const QStringList &arguments, const QString &name)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString &argument : arguments) {
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const AppConfig config = AppConfig::fromArguments(arguments);
    if (!config.developmentCaFile.isEmpty())
        trustDevelopmentAuthority(config.developmentCaFile);
    Brand::apply(Brand::theme());

    // Declared before the preferences so that it is destroyed after them: the directory goes, file
    // included, once nothing uses it. Every run therefore starts with an empty preferences file.
    QTemporaryDir data;
    SettingsPreferences preferences(data.filePath(QStringLiteral("prefs.ini")));
    KeychainSecureStore keychain(QStringLiteral("velmora-web-probe"));
    Session session(preferences, keychain);
    Accounts accounts(keychain, session);
    ApiClient api(config.platformHost, session, accounts);
    WebSso sso(api);
    StandardKnownFolders folders;
    WebViewEnv environment(folders, config.developmentCaFile);
    PrintingLauncher launcher;

    // Declared after the services, so it is destroyed before them, and the screens it owns never
    // outlive what they were given.
    QWidget window;
    window.resize(1000, 720);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; adding it to the window's layout makes the window its owner.
    auto *stack = new ScreenStack;
    layout->addWidget(stack);
    auto *home = new QWidget;
    home->setAutoFillBackground(true);
    stack->replaceAll(home);
    window.show();

    // A missing or empty target means `quiz`. An unknown key ends the run with code 2 before any
    // sign-in is tried.
    const std::optional<WebTarget> target =
        WebTarget::fromKey(option(arguments, QStringLiteral("target")).isEmpty()
                               ? QStringLiteral("quiz")
                               : option(arguments, QStringLiteral("target")));
    if (!target) {
        std::fprintf(stderr, "unknown target\n");
        return 2;
    }
    bool hasId = false;
    // hasId stays false for a missing or non-numeric id, and the screen then opens without one.
    // `--id=0` counts as an id, which the value alone could not tell.
    const qint64 id = option(arguments, QStringLiteral("id")).toLongLong(&hasId);
    const QString shot = option(arguments, QStringLiteral("shot"));
    const bool quitAfterShot = arguments.contains(QStringLiteral("--quit-after-shot"));

    // waitFor runs an event loop until the task ends, so the web environment is ready before the
    // sign-in and before any screen is opened.
    QCoro::waitFor(environment.init());
    const std::optional<QString> refused =
        QCoro::waitFor(api.login(option(arguments, QStringLiteral("email")),
                                 option(arguments, QStringLiteral("password")), false));
    // A refusal does not end the run: the screen is opened all the same.
    if (refused)
        std::fprintf(stderr, "sign-in refused: %s\n", qUtf8Printable(*refused));

    // Started only now, so that environment start-up and sign-in stay out of the reported time.
    QElapsedTimer clock;
    clock.start();
    WebContext context{sso, environment, launcher, config.platformHost, {}};
    // The task is held, not awaited. The code below relies on the module screen already being the
    // current page when open() returns.
    auto opening =
        WebModuleScreen::open(*stack, context, *target, hasId ? std::optional(id) : std::nullopt);
    auto *screen = qobject_cast<WebModuleScreen *>(stack->currentPage());
    bool reported = false;
    // The captures by reference hold because main() stays inside exec() for as long as signals
    // arrive.
    QObject::connect(screen->view(), &WebModuleView::stateChanged, &application, [&] {
        WebModuleView *view = screen->view();
        // Finished means an error, or full progress on a page other than the sign-in hop. A path
        // ending in `sso.php` can also reach 1.0, and counting it would stop the clock before the
        // module itself had loaded.
        const bool done =
            view->error() || (view->page() && view->progress() >= 1.0 &&
                              !view->page()->url().path().endsWith(QLatin1String("sso.php")));
        // The state can change again after the load; only the first finish is reported.
        if (reported || !done)
            return;
        reported = true;
        std::printf("open to load finished: %lld ms%s\n", static_cast<long long>(clock.elapsed()),
                    view->error() ? " (error panel)" : "");
        std::fflush(stdout);
        // Without a shot the window simply stays open, and --quit-after-shot has no effect.
        if (shot.isEmpty())
            return;
        // A frame later than the load, so the page has painted.
        QTimer::singleShot(1200, &application, [&] {
            window.grab().save(shot);
            std::printf("shot %s\n", qUtf8Printable(shot));
            std::fflush(stdout);
            if (quitAfterShot)
                application.quit();
        });
    });
    return application.exec();
}
