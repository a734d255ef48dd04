/*
 * Checks how saved accounts are written, read back, ordered, capped and removed, down to the exact
 * text in the keychain. Before each test init() builds a fresh chain: Accounts writes through a
 * recording store that passes on to the keychain, while the Session it consults uses that same
 * keychain directly. Tests that need raw text read or write m_keychain under Accounts::kStoreKey,
 * going round Accounts. cleanup() has to remove that key, because a keychain entry outlives the
 * objects of the test.
 */
#include "core/accounts.h"
#include "core/session.h"
#include "faulty_secure_store.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"
#include "recording_secure_store.h"
#include "test_keychain.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// Password and role are fixed and the picture is absent, so a test sets only what it is about.
SavedAccount account(const QString &email, const QString &name = QStringLiteral("N"))
{
    return SavedAccount{email, QStringLiteral("pw"), name, QStringLiteral("PATHFINDER"),
                        std::nullopt};
}

// Keeps the order of the list, so comparing the result also checks which account stands in front.
QStringList emails(const QList<SavedAccount> &accounts)
{
    QStringList list;
    for (const SavedAccount &a : accounts)
        list.append(a.email);
    return list;
}

} // namespace

// The saved accounts on the real keychain of the test's D-Bus session.
class AccountsTest : public QObject
{
    Q_OBJECT

private slots:
    // Builds from the bottom up, since each constructor takes objects made before it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_preferences =
            std::make_unique<SettingsPreferences>(m_dir->filePath(QStringLiteral("prefs.ini")));
        m_keychain = std::make_unique<KeychainSecureStore>(test::uniqueKeychainService());
        // The log is a plain member and would otherwise carry entries over from the previous test.
        m_log.clear();
        m_store = std::make_unique<test::RecordingSecureStore>(*m_keychain, &m_log);
        // The session gets the keychain itself, not the recording store, so its own writes do not
        // show up in m_log.
        m_session = std::make_unique<Session>(*m_preferences, *m_keychain);
        m_accounts = std::make_unique<Accounts>(*m_store, *m_session);
    }

    void cleanup() { QCoro::waitFor(m_keychain->remove(Accounts::kStoreKey)); }

    // Compares the raw text, so a changed key order, added blanks or an omitted picture would
    // fail. The account remembered last comes first, hence b before a. Without a picture,
    // avatar_url is written as null, and ă is stored as itself, not as an escape.
    void storedTextKeepsItsKeysInOrder()
    {
        SavedAccount withPicture = account(QStringLiteral("b@x.ro"), QStringLiteral("Bă"));
        withPicture.avatarUrl = QStringLiteral("https://x.ro/a.png");
        QVERIFY(QCoro::waitFor(m_accounts->remember(account(QStringLiteral("a@x.ro")))));
        QVERIFY(QCoro::waitFor(m_accounts->remember(withPicture)));
        QCOMPARE(
            stored(),
            QStringLiteral("[{\"email\":\"b@x.ro\",\"password\":\"pw\",\"name\":\"Bă\",\"role\":"
                           "\"PATHFINDER\",\"avatar_url\":\"https://x.ro/a.png\"},"
                           "{\"email\":\"a@x.ro\",\"password\":\"pw\",\"name\":\"N\",\"role\":"
                           "\"PATHFINDER\",\"avatar_url\":null}]"));
    }

    // Found by fuzzing: a text that opens with U+FEFF lost it on the way through the keychain.
    void awkwardTextsComeBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("opens with U+FEFF") << QStringLiteral("\uFEFFParola-1");
        QTest::newRow("quotes, slashes and controls") << QStringLiteral("a\"b\\c/\n\t\u0001");
        QTest::newRow("outside the basic plane") << QStringLiteral("🔑 ăîșț");
    }

    // The text stands in for password, name and picture at once. The first comparison covers only
    // serialise() and parse(), the second adds the way through the keychain, so a failure tells
    // which of the two changed it.
    void awkwardTextsComeBackUnchanged()
    {
        QFETCH(QString, text);
        SavedAccount odd{QStringLiteral("ana@x.ro"), text, text, QStringLiteral("PATHFINDER"),
                         text};
        QCOMPARE(Accounts::parse(QString::fromUtf8(Accounts::serialise({odd}))),
                 QList<SavedAccount>{odd});
        QVERIFY(QCoro::waitFor(m_accounts->remember(odd)));
        QCOMPARE(QCoro::waitFor(m_accounts->all()), QList<SavedAccount>{odd});
    }

    void signingInAgainInOtherLettersLeavesOneEntryInFront()
    {
        for (const char *email : {"ana@x.ro", "dan@x.ro"})
            QCoro::waitFor(m_accounts->remember(account(QString::fromLatin1(email))));
        QCoro::waitFor(m_accounts->remember(account(QStringLiteral("ANA@X.ro"))));
        QCOMPARE(emails(QCoro::waitFor(m_accounts->all())),
                 QStringList({QStringLiteral("ANA@X.ro"), QStringLiteral("dan@x.ro")}));
        // The lookup ignores case too, but returns the spelling stored last.
        QCOMPARE(QCoro::waitFor(m_accounts->byEmail(QStringLiteral("ana@x.RO")))->email,
                 QStringLiteral("ANA@X.ro"));
    }

    // Seven accounts go in and kMaximum remain: u7, the newest, leads, and u1, the first
    // remembered, is gone.
    void aSeventhAccountPushesTheOldestOut()
    {
        for (int i = 1; i <= 7; ++i)
            QCoro::waitFor(m_accounts->remember(account(QStringLiteral("u%1@x.ro").arg(i))));
        const QStringList list = emails(QCoro::waitFor(m_accounts->all()));
        QCOMPARE(list.size(), Accounts::kMaximum);
        QCOMPARE(list.first(), QStringLiteral("u7@x.ro"));
        QVERIFY(!list.contains(QStringLiteral("u1@x.ro")));
    }

    void forgetRemovesEveryMatchingAddress()
    {
        QCoro::waitFor(m_accounts->remember(account(QStringLiteral("a@x.ro"))));
        QCoro::waitFor(m_accounts->remember(account(QStringLiteral("b@x.ro"))));
        QVERIFY(QCoro::waitFor(m_accounts->forget(QStringLiteral("A@X.RO"))));
        QCOMPARE(emails(QCoro::waitFor(m_accounts->all())), QStringList{QStringLiteral("b@x.ro")});
    }

    void aBadElementCostsOnlyItself_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("picture address is a number")
            << QStringLiteral(R"([{"email":"a@x.ro","avatar_url":5},{"email":"b@x.ro"}])")
            << QStringList{QStringLiteral("b@x.ro")};
        QTest::newRow("element is not an object")
            << QStringLiteral(R"(["x",{"email":"b@x.ro","avatar_url":null}])")
            << QStringList{QStringLiteral("b@x.ro")};
        QTest::newRow("missing fields read as empty")
            << QStringLiteral(R"([{"name":"Fără adresă"}])") << QStringList{QString()};
        // When the text as a whole is no JSON array, the list reads as empty.
        QTest::newRow("not an array") << QStringLiteral(R"({"email":"a@x.ro"})") << QStringList();
        QTest::newRow("not JSON") << QStringLiteral("[{") << QStringList();
    }

    void aBadElementCostsOnlyItself()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, read);
        // Written straight to the keychain, because Accounts itself would not produce such text.
        QVERIFY(QCoro::waitFor(m_keychain->write(Accounts::kStoreKey, stored)).ok());
        QCOMPARE(emails(QCoro::waitFor(m_accounts->all())), read);
        // A later write keeps every account that could be read.
        QCoro::waitFor(m_accounts->remember(account(QStringLiteral("new@x.ro"))));
        // For a text like "[{" nothing could be read, so only the new account remains. That
        // differs from a read that fails, after which nothing may be written.
        QCOMPARE(emails(QCoro::waitFor(m_accounts->all())),
                 QStringList{QStringLiteral("new@x.ro")} + read);
    }

    // A write is never based on a read that failed: the list it would replace is unknown.
    void aFailedReadNeverOverwritesTheList()
    {
        QVERIFY(QCoro::waitFor(m_accounts->remember(account(QStringLiteral("a@x.ro")))));
        QVERIFY(QCoro::waitFor(m_accounts->remember(account(QStringLiteral("b@x.ro")))));
        // Wraps the same keychain, so m_accounts below sees whatever this second Accounts might
        // have written.
        test::FaultySecureStore flaky(*m_keychain);
        Accounts accounts(flaky, *m_session);
        // Has to come before the call that logs. Each ignoreMessage() covers one message, and the
        // test fails if that message never appears.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("cannot read")));
        flaky.failingReads = 1;
        QVERIFY(!QCoro::waitFor(accounts.remember(account(QStringLiteral("c@x.ro")))));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("cannot read")));
        flaky.failingReads = 1;
        QVERIFY(!QCoro::waitFor(accounts.forget(QStringLiteral("a@x.ro"))));
        // Neither call left a trace: c was not added and a was not removed.
        QCOMPARE(emails(QCoro::waitFor(m_accounts->all())),
                 QStringList({QStringLiteral("b@x.ro"), QStringLiteral("a@x.ro")}));
    }

    // An empty address never matches, even right after an account with one was passed to
    // remember().
    void emptyAddressFindsNothing()
    {
        QCoro::waitFor(m_accounts->remember(account(QString())));
        QCOMPARE(QCoro::waitFor(m_accounts->byEmail(QString())), std::nullopt);
    }

    void setAvatarWritesOnlyAChange()
    {
        QCoro::waitFor(m_session->saveUser(QStringLiteral("Ana@x.ro"), 1, QStringLiteral("Ana"),
                                           QStringLiteral("PATHFINDER")));
        QCoro::waitFor(m_accounts->remember(account(QStringLiteral("b@x.ro"))));
        QCoro::waitFor(m_accounts->remember(account(QStringLiteral("ana@x.ro"))));
        QCoro::waitFor(m_accounts->remember(account(QStringLiteral("c@x.ro"))));

        const std::optional<QString> picture = QStringLiteral("https://x.ro/ana.png");
        QCoro::waitFor(m_accounts->setAvatar(picture));
        const QList<SavedAccount> after = QCoro::waitFor(m_accounts->all());
        QCOMPARE(emails(after), QStringList({"c@x.ro", "ana@x.ro", "b@x.ro"}));
        QCOMPARE(after[1].avatarUrl, picture);

        // Cleared so that only the second call, with an unchanged picture, is judged.
        m_log.clear();
        QCoro::waitFor(m_accounts->setAvatar(picture));
        QVERIFY(!m_log.join(' ').contains(QStringLiteral("secure.write")));
    }

private:
    QString stored() { return QCoro::waitFor(m_keychain->read(Accounts::kStoreKey)).value; }

    // Members are destroyed in reverse order, so the accounts go before the store and session they
    // use, and the store before the log and keychain.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsPreferences> m_preferences;
    std::unique_ptr<KeychainSecureStore> m_keychain;
    QStringList m_log;
    std::unique_ptr<test::RecordingSecureStore> m_store;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<Accounts> m_accounts;
};

QTEST_GUILESS_MAIN(AccountsTest)
#include "test_accounts.moc"
