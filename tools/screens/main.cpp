// velmora-screens OUTDIR: starts the platform simulator with its demo data in this process, runs
// the real application against it in a window, walks through every screen as a user would and
// saves each one at three window sizes as screen-<name>-<w>x<h>.png. The platform's web page
// needs an X display with GL (./dev screenshots runs this under Xvfb).

#include "client.h"
#include "driver.h"

#include "core/app_config.h"
#include "elements/avatar_cache.h"
#include "elements/brand_stage.h"
#include "kit/motion.h"

#include "sim/platform_simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

using screens::Driver;

struct DemoAccount
{
    QString email;
    QString password;
};

const DemoAccount kChild{QStringLiteral("maria.popescu@velmora.test"), QStringLiteral("maria2024")};
const DemoAccount kParent{QStringLiteral("elena.popescu@velmora.test"),
                          QStringLiteral("elena2024")};
const DemoAccount kInstructor{QStringLiteral("ioana.dumitrescu@velmora.test"),
                              QStringLiteral("ioana2024")};
const DemoAccount kDirector{QStringLiteral("sorin.matei@velmora.test"),
                            QStringLiteral("sorin2024")};

// The milestones the application logs on a user's way, as they come.
QStringList g_journey;
QtMessageHandler g_defaultHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "velmora.journey") == 0) {
        g_journey.append(message);
        return;
    }
    g_defaultHandler(type, context, message);
}

class Walk
{
public:
    Walk(QWidget *window, velmora::sim::PlatformSimulator &sim, Driver &driver, QString folder)
        : m_window(window)
        , m_sim(sim)
        , m_driver(driver)
        , m_folder(std::move(folder))
    {}

    bool startClient();
    void stopClient();
    void run();

private:
    bool homeShown() const;
    // Fills the form and signs in; `toHome` waits for the home page it leads to.
    bool signIn(const DemoAccount &account, bool toHome = true);
    bool signOut();
    // The login screen, whatever state the last scene left behind.
    bool atLogin();
    void home(const QString &picture, const DemoAccount &account);
    // Clicks `button` and takes the picture once the widget named `shows` has come.
    void open(const QString &picture, const QString &button, const QString &shows);

    void login();
    void childScenes();
    void team();
    void chooserAndError();

    QWidget *m_window;
    velmora::sim::PlatformSimulator &m_sim;
    Driver &m_driver;
    QString m_folder;
    int m_starts = 0;
    std::unique_ptr<screens::Client> m_client;
};

bool Walk::startClient()
{
    stopClient();
    const QString host = QStringLiteral("localhost:%1").arg(m_sim.port());
    m_client =
        std::make_unique<screens::Client>(m_window, host, m_sim.caCertificatePath(),
                                          m_folder + QStringLiteral("/client-%1").arg(++m_starts));
    if (m_client->start(screens::kStepMs))
        return true;
    std::fprintf(stderr, "velmora-screens: the application did not start\n");
    return false;
}

void Walk::stopClient()
{
    // A picture still on its way would outlive the loader that fetches it.
    (void)QTest::qWaitFor([] { return velmora::AvatarCache::global().loading() == 0; }, 10000);
    m_client.reset();
}

bool Walk::homeShown() const
{
    return m_driver.shown(QStringLiteral("home_greeting")) &&
           !m_driver.shown(QStringLiteral("home_loading"));
}

bool Walk::signIn(const DemoAccount &account, bool toHome)
{
    // With saved accounts the chooser comes first; the form is one click away.
    if (!m_driver.await(
            [this] {
                return m_driver.shown(QStringLiteral("login_email")) ||
                       m_driver.shown(QStringLiteral("login_other_account"));
            },
            QStringLiteral("login screen"))) {
        return false;
    }
    if (!m_driver.shown(QStringLiteral("login_email")) &&
        !m_driver.click(QStringLiteral("login_other_account"))) {
        return false;
    }
    return m_driver.type(QStringLiteral("login_email"), account.email) &&
           m_driver.type(QStringLiteral("login_password"), account.password) &&
           m_driver.click(QStringLiteral("login_submit")) &&
           (!toHome ||
            m_driver.await([this] { return homeShown(); }, QStringLiteral("home after sign-in")));
}

bool Walk::signOut()
{
    if (!m_driver.shown(QStringLiteral("SettingsScreen"))) {
        if (m_driver.shown(QStringLiteral("tab_home")) &&
            !m_driver.shown(QStringLiteral("HomeScreen"))) {
            m_driver.click(QStringLiteral("tab_home"));
        }
        if (!m_driver.click(QStringLiteral("home_avatar")))
            return false;
    }
    return m_driver.click(QStringLiteral("settings_logout")) &&
           m_driver.click(QStringLiteral("dialog_yes")) &&
           m_driver.await(QStringLiteral("LoginScreen"));
}

bool Walk::atLogin()
{
    if (m_driver.shown(QStringLiteral("LoginScreen")))
        return true;
    if (signOut())
        return true;
    // Whatever held the way out, a new client starts at the login screen (without the saved
    // accounts of the last one).
    std::fprintf(stderr, "velmora-screens: starting the application again\n");
    m_sim.calls().clear();
    m_sim.clearFaults();
    m_driver.resume();
    return startClient() && m_driver.await(QStringLiteral("LoginScreen"));
}

void Walk::home(const QString &picture, const DemoAccount &account)
{
    m_driver.begin(picture);
    if (atLogin() && signIn(account))
        m_driver.shoot([this] { return homeShown(); });
}

void Walk::open(const QString &picture, const QString &button, const QString &shows)
{
    m_driver.begin(picture);
    if (m_driver.click(button) && m_driver.await(shows))
        m_driver.shoot(m_driver.showing(shows));
}

void Walk::login()
{
    m_driver.begin(QStringLiteral("login"));
    // The brand's intro plays over the first screen; the page takes input once it is over.
    if (m_driver.await([] { return velmora::BrandStage::introDone().value(); },
                       QStringLiteral("end of the intro")) &&
        m_driver.await(QStringLiteral("login_form"))) {
        m_driver.shoot(m_driver.showing(QStringLiteral("login_form")));
    }
}

// The child's account goes through everything the signed-in shell offers.
void Walk::childScenes()
{
    home(QStringLiteral("home-child"), kChild);
    const qsizetype checksAtStart = m_sim.updates().checks().size();

    open(QStringLiteral("notifications"), QStringLiteral("tab_notifications"),
         QStringLiteral("notification"));

    m_driver.begin(QStringLiteral("web-quiz"));
    g_journey.clear();
    const auto webLoaded = [] {
        return g_journey.contains(QStringLiteral("web loaded quiz ok")) ||
               g_journey.contains(QStringLiteral("web loaded quiz failed"));
    };
    if (m_driver.click(QStringLiteral("tab_quiz")) &&
        m_driver.await(webLoaded, QStringLiteral("quiz page"), screens::kWebMs)) {
        if (g_journey.contains(QStringLiteral("web loaded quiz ok")))
            m_driver.shoot(m_driver.showing(QStringLiteral("web_module_view")));
        else
            m_driver.fail(QStringLiteral("the quiz page did not load"));
    }
    m_driver.click(QStringLiteral("tab_home"));

    m_driver.begin(QStringLiteral("ring"));
    if (m_driver.await([this] { return homeShown(); }, QStringLiteral("home"))) {
        // The demo's call rings 45 s, long enough for every size; it is declined afterwards.
        if (!m_sim.queueCall(kChild.email))
            m_driver.fail(QStringLiteral("the simulator placed no call"));
        else if (m_driver.await(QStringLiteral("ring_dialog")))
            m_driver.shoot(m_driver.showing(QStringLiteral("ring_answer")));
        m_driver.click(QStringLiteral("ring_decline"));
        (void)QTest::qWaitFor([this] { return !m_driver.shown(QStringLiteral("ring_dialog")); },
                              5000);
    }

    open(QStringLiteral("settings"), QStringLiteral("home_avatar"),
         QStringLiteral("settings_update"));
    open(QStringLiteral("call-settings"), QStringLiteral("settings_calls"),
         QStringLiteral("calls_test"));
    m_driver.click(QStringLiteral("calls_back"));
    open(QStringLiteral("diagnostics"), QStringLiteral("settings_diagnostics"),
         QStringLiteral("diagnostics_copy"));
    m_driver.click(QStringLiteral("diagnostics_back"));

    m_driver.begin(QStringLiteral("update"));
    // The check the shell makes after its start answers "nothing new"; the one asked for from
    // the settings gets the offer.
    if (m_driver.await([&] { return m_sim.updates().checks().size() > checksAtStart; },
                       QStringLiteral("update check at the start")) &&
        m_driver.await(QStringLiteral("settings_update"))) {
        velmora::sim::CheckAnswer offer;
        offer.installer = true;
        m_sim.updates().setCheckAnswer(offer);
        if (m_driver.click(QStringLiteral("settings_update")) &&
            m_driver.await(QStringLiteral("update_dialog"))) {
            m_driver.shoot(m_driver.showing(QStringLiteral("update_main")));
        }
        m_sim.updates().setCheckAnswer({});
        m_driver.click(QStringLiteral("update_later"));
        (void)QTest::qWaitFor([this] { return !m_driver.shown(QStringLiteral("update_dialog")); },
                              5000);
    }
}

void Walk::team()
{
    open(QStringLiteral("team"), QStringLiteral("home_team"), QStringLiteral("team_summary"));
    m_driver.click(QStringLiteral("team_back"));
}

// The accounts signed in so far wait in the chooser; the child's comes back to a home whose
// first load failed.
void Walk::chooserAndError()
{
    m_driver.begin(QStringLiteral("chooser"));
    if (atLogin() && m_driver.await(QStringLiteral("login_account_0")))
        m_driver.shoot(m_driver.showing(QStringLiteral("login_chooser")));

    m_driver.begin(QStringLiteral("error-home"));
    if (!atLogin())
        return;
    velmora::sim::Fault down;
    down.kind = velmora::sim::Fault::Kind::Status;
    down.status = 503;
    m_sim.setFault(QStringLiteral("me/home"), down);
    // The child's saved account, found by the address on its card.
    QWidget *card = nullptr;
    for (QWidget *candidate : m_window->findChildren<QWidget *>()) {
        if (!candidate->objectName().startsWith(QLatin1String("login_account_")) ||
            !candidate->isVisible()) {
            continue;
        }
        for (const QWidget *line : candidate->findChildren<QWidget *>()) {
            if (line->toolTip() == kChild.email)
                card = candidate;
        }
    }
    if (card)
        Driver::click(card);
    else
        std::fprintf(stderr, "velmora-screens: no saved card of the child's account\n");
    if ((card || signIn(kChild, false)) && m_driver.await(QStringLiteral("home_error")))
        m_driver.shoot(m_driver.showing(QStringLiteral("home_retry")));
    m_sim.clearFaults();
}

void Walk::run()
{
    login();
    childScenes();
    home(QStringLiteral("home-parent"), kParent);
    home(QStringLiteral("home-instructor"), kInstructor);
    team();
    home(QStringLiteral("home-director"), kDirector);
    chooserAndError();
    m_driver.finish();
}

} // namespace

int main(int argc, char **argv)
{
    // Everything the toolkit and the browser keep per user goes to a folder of this run.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "velmora-screens: no temporary folder\n");
        return 1;
    }
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = scratch.filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        qputenv(variable, QFile::encodeName(folder));
    }
    // The browser engine's own log tells of the development authority it is handed and of its
    // GL set-up; the run's output is for the screens it could not reach.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
    g_defaultHandler = qInstallMessageHandler(messageHandler);
    QLoggingCategory::setFilterRules(
        QStringLiteral("velmora.journey.debug=true\nqt.webenginecontext.info=false"));

    // The browser composes with the window through one shared GL context; asked for here, Qt
    // makes it at start instead of noting that the program's loader asks for it late.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: velmora-screens OUTDIR\n");
        return 2;
    }
    QDir directory(arguments.at(1));
    if (!directory.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "velmora-screens: cannot create %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "velmora-screens: no X display: the web page will be missing or "
                             "blank\n");
    }
    // Still pictures show every animation at its end.
    velmora::Motion::setReducedOverride(true);
    QElapsedTimer clock;
    clock.start();

    velmora::sim::PlatformSimulator sim;
    if (!sim.start(scratch.filePath(QStringLiteral("sim")))) {
        std::fprintf(stderr, "velmora-screens: the simulator did not start: %s\n",
                     qPrintable(sim.errorString()));
        return 1;
    }
    velmora::trustDevelopmentAuthority(sim.caCertificatePath());

    int missing = 0;
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Velmora"));
        window.setGeometry(0, 0, 1200, 800);
        Driver driver(&window, directory, {{420, 700}, {1200, 800}, {1920, 1080}});
        Walk walk(&window, sim, driver, scratch.path());
        const bool started = walk.startClient();
        if (started)
            walk.run();
        walk.stopClient();
        missing = started ? static_cast<int>(driver.missing().size()) : 1;
        std::printf("%d pictures in %s after %lld s\n", driver.pictures(),
                    qPrintable(directory.absolutePath()), clock.elapsed() / 1000);
        if (missing > 0) {
            std::printf("missing: %s\n", qPrintable(driver.missing().join(QStringLiteral(", "))));
        }
    }
    sim.stop();
    return missing == 0 ? 0 : 1;
}
