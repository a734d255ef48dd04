#include "core/session.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"
#include "test_keychain.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

// The keychain adapter against the real secret service of the test's D-Bus session.
class SecureStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void writeReadRemove()
    {
        KeychainSecureStore store(test::uniqueKeychainService());
        const QString value = QStringLiteral("[{\"email\":\"ană@x.ro\",\"password\":\"p✓\"}]");
        QVERIFY(QCoro::waitFor(store.write(QStringLiteral("k"), value)).ok());
        const auto read = QCoro::waitFor(store.read(QStringLiteral("k")));
        QVERIFY(read.ok());
        QCOMPARE(read.value, value);
        QVERIFY(QCoro::waitFor(store.remove(QStringLiteral("k"))).ok());
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("k"))).status,
                 SecureStore::Status::NotFound);
        // Removing what is not there is fine.
        QVERIFY(QCoro::waitFor(store.remove(QStringLiteral("k"))).ok());
    }

    // QTest's wait deletes what waits for deletion before it delivers queued calls; every request
    // still ends under it, the second one queued behind the first too.
    void answersReachALoopThatFlushesDeletionsFirst()
    {
        KeychainSecureStore store(test::uniqueKeychainService());
        QCoro::Task<SecureStore::Result> writing =
            store.write(QStringLiteral("k"), QStringLiteral("v"));
        QCoro::Task<SecureStore::Result> reading = store.read(QStringLiteral("k"));
        (void)QTest::qWaitFor([&] { return reading.isReady() && writing.isReady(); }, 10000);
        QVERIFY(writing.isReady());
        QVERIFY(reading.isReady());
        QCOMPARE(store.inFlight(), 0);
        QVERIFY(QCoro::waitFor(store.remove(QStringLiteral("k"))).ok());
    }
};

QTEST_GUILESS_MAIN(SecureStoreTest)
#include "test_secure_store.moc"
