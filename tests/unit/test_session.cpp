/*
 * Checks what a Session keeps, where it keeps it and what is left after a sign-out. Each test
 * plays several runs of the program by creating several Session objects over the same preferences
 * and keychain: what one saves, the next must read back. A recording wrapper between session and
 * keychain writes its calls to m_log, and a faulty wrapper plays a keychain that fails. init
 * builds this chain anew for each test function and data row.
 */
#include "core/session.h"
#include "faulty_secure_store.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"
#include "recording_secure_store.h"
#include "test_keychain.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

// The session against the real keychain of the test's D-Bus session and a real settings file.
class SessionTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Kept as a member so that a test can open the raw file behind the preferences.
        m_iniPath = m_dir->filePath(QStringLiteral("prefs.ini"));
        m_preferences = std::make_unique<SettingsPreferences>(m_iniPath);
        m_keychain = std::make_unique<KeychainSecureStore>(test::uniqueKeychainService());
        m_log.clear();
        // Passes the calls on to the real keychain and notes them in m_log, so a test can check
        // both the result and the number of reads.
        m_store = std::make_unique<test::RecordingSecureStore>(*m_keychain, &m_log);
    }

    // The temporary folder goes away by itself, but keychain entries do not. The tokens are
    // removed through a session of its own, straight on the keychain and past the wrapper.
    void cleanup()
    {
        Session session(*m_preferences, *m_keychain);
        QCoro::waitFor(session.clear());
    }

    void deviceIdIsCreatedOnceAndKept()
    {
        // The temporary session lives until the end of the full expression, so it is still there
        // while waitFor runs its coroutine.
        const QString first = QCoro::waitFor(newSession().deviceId());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch());
        // This is another Session object, so the equal answer must come from storage and not from
        // memory.
        QCOMPARE(QCoro::waitFor(newSession().deviceId()), first);
        QCOMPARE(m_preferences->string(QStringLiteral("device_id")), first);
    }

    // Length alone decides: 15 characters are replaced, 16 are kept even with blanks, capitals and
    // punctuation that a generated id would not have.
    void storedDeviceIdIsKeptFromSixteenCharacters_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("15 characters") << QStringLiteral("abcdefghijklmno") << false;
        QTest::newRow("16 characters, any form") << QStringLiteral("NOT HEX, 16 chr!") << true;
        QTest::newRow("empty") << QString() << false;
    }

    void storedDeviceIdIsKeptFromSixteenCharacters()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        m_preferences->setString(QStringLiteral("device_id"), stored);
        const QString id = QCoro::waitFor(newSession().deviceId());
        if (kept) {
            QCOMPARE(id, stored);
        } else {
            // A replaced id has the generated form of 32 characters and is written over the short
            // one, so that the next run finds it.
            QCOMPARE(id.size(), 32);
            QCOMPARE(m_preferences->string(QStringLiteral("device_id")), id);
        }
    }

    void tokensLiveInTheKeychainNotInThePreferences()
    {
        Session session = newSession();
        QCoro::waitFor(session.saveTokens(QStringLiteral("access-secret"),
                                          QStringLiteral("refresh-secret"), session.generation()));
        QCoro::waitFor(session.saveUser(QStringLiteral("Ana@Velmora.test"), 42,
                                        QStringLiteral("Ana"), QStringLiteral("PATHFINDER")));

        QFile ini(m_iniPath);
        // The open must succeed, so the searches below run on a file that exists. Both token
        // values contain "secret", so one search covers them; the second looks for the key name.
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray contents = ini.readAll();
        QVERIFY(!contents.contains("secret"));
        QVERIFY(!contents.contains("auth_token"));

        // A new run reads them back from the keychain.
        Session later = newSession();
        QCOMPARE(QCoro::waitFor(later.token()), QStringLiteral("access-secret"));
        QCOMPARE(QCoro::waitFor(later.refreshToken()), QStringLiteral("refresh-secret"));
        const SessionUser user = QCoro::waitFor(later.user());
        QCOMPARE(user.email, QStringLiteral("Ana@Velmora.test"));
        QCOMPARE(user.id, 42);
        QCOMPARE(user.name, QStringLiteral("Ana"));
        QCOMPARE(user.role, QStringLiteral("PATHFINDER"));
    }

    void keychainIsReadOnceThenServedFromMemory()
    {
        Session session = newSession();
        QCoro::waitFor(
            session.saveTokens(QStringLiteral("a"), QStringLiteral("r"), session.generation()));
        // The session that saved the tokens may hold them in memory. A new one has to read, and
        // clearing the log afterwards leaves out the writes.
        Session later = newSession();
        m_log.clear();
        // Several callers at once share one read.
        auto first = later.token();
        // Both tasks are started before either is awaited, so the second call arrives while the
        // first read may still be running.
        auto second = later.isLoggedIn();
        QCOMPARE(QCoro::waitFor(first), QStringLiteral("a"));
        QVERIFY(QCoro::waitFor(second));
        QCOMPARE(QCoro::waitFor(later.refreshToken()), QStringLiteral("r"));
        // Three questions lead to exactly two entries, one for each key. A second read of
        // auth_token would add a third and fail here.
        QCOMPARE(m_log, QStringList({QStringLiteral("secure.read auth_token"),
                                     QStringLiteral("secure.read refresh_token")}));
    }

    void emptyStoredTokenCountsAsSignedIn()
    {
        Session writer = newSession();
        QCoro::waitFor(writer.saveTokens(QString(), QString(), writer.generation()));
        // The presence of a stored token decides, not its length. The answer comes from a new
        // session, so the entry must have survived in the keychain.
        QVERIFY(QCoro::waitFor(newSession().isLoggedIn()));
    }

    // A sign-out while the keychain is unreachable must not let the old session back in later.
    void signOutWithoutAKeychainLeavesNoUsableToken()
    {
        // Four runs follow each other over the same preferences: "before" signs in, "during" signs
        // out with the keychain failing, "blocked" can read but not remove, and "later" has
        // everything working again.
        Session before = newSession();
        QCoro::waitFor(before.saveTokens(QStringLiteral("old-access"),
                                         QStringLiteral("old-refresh"), before.generation()));

        // Wraps the real keychain, so the old tokens stay in it while every call of this run
        // fails.
        test::FaultySecureStore broken(*m_keychain);
        broken.failEverything();
        Session during(*m_preferences, broken);
        // Must be registered before the failing read. Qt Test also fails the test if no debug
        // message matching "keychain" arrives.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("keychain")));
        QVERIFY(!QCoro::waitFor(during.isLoggedIn()));
        // A sign-in still works for the length of the run, although the keychain cannot take the
        // tokens.
        QCoro::waitFor(during.saveTokens(QStringLiteral("run-access"),
                                         QStringLiteral("run-refresh"), during.generation()));
        QVERIFY(QCoro::waitFor(during.isLoggedIn()));
        // False reports that the stored tokens could not be removed.
        QVERIFY(!QCoro::waitFor(during.clear()));

        // The next start still cannot remove them: it starts signed out all the same.
        test::FaultySecureStore stuck(*m_keychain);
        // Reads work here and would find old-access, so the signed-out state has to come from
        // elsewhere. The preferences are the other storage these runs share.
        stuck.removesFail = true;
        Session blocked(*m_preferences, stuck);
        QVERIFY(!QCoro::waitFor(blocked.isLoggedIn()));
        QCOMPARE(QCoro::waitFor(blocked.refreshToken()), std::nullopt);

        // The keychain is back: the sign-out is finished, and nothing of the old session is left.
        Session later = newSession();
        // This question comes first because it makes the session finish the removal; the two reads
        // after it go directly to the keychain, past anything the session remembers.
        QVERIFY(!QCoro::waitFor(later.isLoggedIn()));
        QCOMPARE(QCoro::waitFor(m_keychain->read(QStringLiteral("auth_token"))).status,
                 SecureStore::Status::NotFound);
        QCOMPARE(QCoro::waitFor(m_keychain->read(QStringLiteral("refresh_token"))).status,
                 SecureStore::Status::NotFound);

        // A new sign-in is trusted again at the following start.
        QCoro::waitFor(later.saveTokens(QStringLiteral("new-access"), QStringLiteral("new-refresh"),
                                        later.generation()));
        QCOMPARE(QCoro::waitFor(newSession().token()), QStringLiteral("new-access"));
    }

    void clearForgetsTheUserButKeepsTheDevice()
    {
        Session session = newSession();
        const QString device = QCoro::waitFor(session.deviceId());
        QCoro::waitFor(
            session.saveTokens(QStringLiteral("a"), QStringLiteral("r"), session.generation()));
        QCoro::waitFor(session.saveUser(QStringLiteral("x@y.z"), 7, QStringLiteral("X"),
                                        QStringLiteral("PARENT")));
        QCoro::waitFor(session.clear());

        Session fresh = newSession();
        // Checks the session that was cleared, which may hold values in memory, and a new one that
        // knows only what is stored.
        for (Session *reader : {&session, &fresh}) {
            QVERIFY(!QCoro::waitFor(reader->isLoggedIn()));
            QCOMPARE(QCoro::waitFor(reader->refreshToken()), std::nullopt);
            const SessionUser user = QCoro::waitFor(reader->user());
            // A missing email or id is nullopt, while a missing name or role is an empty string.
            QCOMPARE(user.email, std::nullopt);
            QCOMPARE(user.id, std::nullopt);
            QCOMPARE(user.name, QString());
            QCOMPARE(user.role, QString());
            // The device id belongs to the installation and not to the user, so clear leaves it
            // alone.
            QCOMPARE(QCoro::waitFor(reader->deviceId()), device);
        }
    }

private:
    // Stands for a new run of the program: nothing is shared with earlier sessions except the
    // preferences and the keychain.
    Session newSession() { return Session(*m_preferences, *m_store); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_iniPath;
    std::unique_ptr<SettingsPreferences> m_preferences;
    std::unique_ptr<KeychainSecureStore> m_keychain;
    // Refers to m_keychain, so it is declared after it and destroyed before it.
    std::unique_ptr<test::RecordingSecureStore> m_store;
    QStringList m_log;
};

// The keychain and coroutine calls need an event loop but no display, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(SessionTest)
#include "test_session.moc"
