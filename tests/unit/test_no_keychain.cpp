#include "core/accounts.h"
#include "core/api_client.h"
#include "core/app_config.h"
#include "core/session.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"

#include "sim/platform_simulator.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

// Runs with no reachable session bus: the keychain must answer, not hang, and the session must
// still work for this run without writing secrets anywhere else.
class NoKeychainTest : public QObject
{
    Q_OBJECT

private slots:
    void storeReportsUnavailable()
    {
        KeychainSecureStore store(QStringLiteral("velmora-test-nobus"), std::chrono::seconds(5));
        const auto result = QCoro::waitFor(store.read(QStringLiteral("k")));
        QVERIFY2(result.status == SecureStore::Status::Unavailable ||
                     result.status == SecureStore::Status::Failed,
                 qPrintable(result.error));
        QVERIFY(!result.error.isEmpty());
    }

    void sessionLivesInMemory()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
        SettingsPreferences preferences(ini);
        KeychainSecureStore store(QStringLiteral("velmora-test-nobus"), std::chrono::seconds(5));
        Session session(preferences, store);
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("keychain unavailable")));
        QVERIFY(!QCoro::waitFor(session.isLoggedIn()));
        QCoro::waitFor(
            session.saveTokens(QStringLiteral("tok"), QStringLiteral("ref"), session.generation()));
        QVERIFY(QCoro::waitFor(session.isLoggedIn()));
        QCOMPARE(QCoro::waitFor(session.token()), QStringLiteral("tok"));

        QFile file(ini);
        if (file.open(QIODevice::ReadOnly))
            QVERIFY(!file.readAll().contains("tok"));
        // A later run starts signed out: nothing was kept.
        Session later(preferences, store);
        QVERIFY(!QCoro::waitFor(later.isLoggedIn()));
    }

    void signInWorksForThisRunAndRemembersNothing()
    {
        QTemporaryDir dir;
        sim::PlatformSimulator simulator;
        QVERIFY(simulator.start(dir.filePath(QStringLiteral("sim"))));
        QVERIFY(trustDevelopmentAuthority(simulator.caCertificatePath()));
        const sim::Account &child = simulator.accounts().first();

        SettingsPreferences preferences(dir.filePath(QStringLiteral("prefs.ini")));
        KeychainSecureStore store(QStringLiteral("velmora-test-nobus"), std::chrono::seconds(5));
        Session session(preferences, store);
        Accounts accounts(store, session);
        ApiClient client(QStringLiteral("127.0.0.1:%1").arg(simulator.port()), session, accounts);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("keychain")));
        // Nothing is written over a list that could not be read.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("cannot read")));
        QCOMPARE(QCoro::waitFor(client.login(child.email, child.password)), std::nullopt);
        QVERIFY(QCoro::waitFor(session.isLoggedIn()));
        QVERIFY(ApiClient::succeeded(QCoro::waitFor(client.get(QStringLiteral("me/home")))));
        QVERIFY(QCoro::waitFor(accounts.all()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(NoKeychainTest)
#include "test_no_keychain.moc"
