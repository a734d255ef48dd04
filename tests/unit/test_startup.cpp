/*
 * Runs runStartup against recording doubles that append to one shared string list, then compares
 * that list with the expected order of window, browser, secure-store and mount steps. A data row
 * gives the command-line arguments and whether tokens were stored beforehand. Those tokens are
 * written before the list exists, so it holds the steps of start-up alone. At the end the call
 * service is told to quit and its network replies are awaited while the objects they depend on are
 * still alive.
 */
#include "call_fixture.h"
#include "core/accounts.h"
#include "core/api_client.h"
#include "core/session.h"
#include "core/startup.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"
#include "recording_secure_store.h"
#include "recording_window_service.h"
#include "services/desktop_call_service.h"
#include "test_keychain.h"

#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

class RecordingBrowser final : public BrowserEnvironment
{
public:
    // The list is borrowed and must outlive this object. Sharing it with the window and the store
    // is what makes the order across services visible.
    explicit RecordingBrowser(QStringList *log)
        : m_log(log)
    {}
    QCoro::Task<> init() override
    {
        m_log->append(QStringLiteral("browser.init"));
        co_return;
    }

private:
    QStringList *m_log;
};

} // namespace

// The start-up sequence as the platform services see it.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void stepsRunInOrder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("expected");
        const QStringList windowSteps = {
            QStringLiteral("window.options"), QStringLiteral("window.show"),
            QStringLiteral("window.focus"), QStringLiteral("window.prevent_close")};
        // The browser is ready before the session is restored. Both tokens are looked up even when
        // signed out, so this part is the same in all the rows.
        const QStringList rest = {QStringLiteral("browser.init"),
                                  QStringLiteral("secure.read auth_token"),
                                  QStringLiteral("secure.read refresh_token")};
        QTest::newRow("signed out")
            << QStringList() << false << windowSteps + rest + QStringList{"mount false"};
        QTest::newRow("signed in")
            << QStringList() << true << windowSteps + rest + QStringList{"mount true"};
        // A hidden start drops only the show and focus steps. The options and the close guard are
        // still applied, since the window may be shown later.
        QTest::newRow("hidden start")
            << QStringList{QStringLiteral("--platform-host=x"), QStringLiteral("--hidden")} << false
            << QStringList{QStringLiteral("window.options"),
                           QStringLiteral("window.prevent_close")} +
                   rest + QStringList{"mount false"};
        // Only an argument equal to the switch hides the window.
        QTest::newRow("switch inside another argument")
            << QStringList{QStringLiteral("--hidden-not")} << false
            << windowSteps + rest + QStringList{"mount false"};
    }

    void stepsRunInOrder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, signedIn);
        QFETCH(QStringList, expected);

        // A fresh directory gives each row an empty preferences file, so nothing carries over from
        // the row before.
        QTemporaryDir dir;
        SettingsPreferences preferences(dir.filePath(QStringLiteral("prefs.ini")));
        KeychainSecureStore keychain(test::uniqueKeychainService());
        if (signedIn) {
            // A separate session writes straight to the keychain, past the recording store. The
            // session under test must then read the tokens back itself, and the writes stay out of
            // the log.
            Session writer(preferences, keychain);
            QCoro::waitFor(
                writer.saveTokens(QStringLiteral("t"), QStringLiteral("r"), writer.generation()));
        }

        QStringList log;
        test::RecordingWindowService window(&log);
        test::RecordingSecureStore store(keychain, &log);
        RecordingBrowser browser(&log);
        Session session(preferences, store);
        Accounts accounts(store, session);
        // Nothing listens there: the registration and the first poll fail quietly.
        ApiClient api(QStringLiteral("127.0.0.1:1"), session, accounts);
        test::RecordingCallScreens screens(nullptr);
        test::FolderKnownFolders folders;
        ArenaCallService arena({preferences, screens, QStringLiteral("127.0.0.1:1")});
        DesktopCallService calls({api, session, preferences, window, folders, arena, screens});
        // Sampled inside the mount callback: a check after start-up would also pass if the device
        // id were created too late.
        bool deviceExistedAtMount = false;
        QCoro::waitFor(runStartup(
            StartupSteps{calls, browser, session,
                         [&](bool in) {
                             deviceExistedAtMount = preferences.contains("device_id");
                             log.append(QStringLiteral("mount ") + (in ? "true" : "false"));
                         }},
            arguments));
        // The whole list is compared, so an extra or repeated step fails as well as a missing one.
        QCOMPARE(log, expected);
        QVERIFY(deviceExistedAtMount);
        QCOMPARE(window.lastOptions.size, QSize(1200, 800));
        QCOMPARE(window.lastOptions.minimumSize, QSize(420, 560));
        QVERIFY(window.lastOptions.centre);
        QCOMPARE(window.lastOptions.title, QStringLiteral("Velmora"));
        QVERIFY(window.preventClose);
        // The registration and the first poll end before their client goes away.
        calls.quit();
        // Both conditions are needed: the poll flag covers the call service, while the child
        // search also covers the registration's reply. The wait runs the event loop so that they
        // can finish.
        QVERIFY(QTest::qWaitFor(
            [&] { return !calls.pollBusy() && api.findChildren<QNetworkReply *>().isEmpty(); }));
        // The keychain entries are not in the temporary directory, so they have to be removed
        // explicitly.
        if (signedIn)
            QCoro::waitFor(session.clear());
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "test_startup.moc"
