/*
 * Checks the certificates the simulator makes for itself: created on the first start, kept in the
 * data directory, reused later and replaced when broken. The tests start one simulator, end it,
 * sometimes damage a file, and start a second on the same directory to compare the two. A health
 * request over HTTPS then shows whether a client that trusts a given authority gets through. The
 * last tests use one running simulator and vary the host name or the trust.
 */
#include "sim_client.h"

#include <QDir>
#include <QFile>
#include <QTest>

using velmora::sim::PlatformSimulator;

namespace {

// Gives empty bytes when the file can't be opened, so callers need no error path of their own.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A missing file counts as a failure too. The owner's own bits aren't looked at; one bit for group
// or others is enough to return false.
bool onlyOwnerMayRead(const QString &path)
{
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    return QFile::exists(path) && !(QFile::permissions(path) & others);
}

SimReply health(const PlatformSimulator &simulator, const QSslCertificate &trusted,
                const QString &host = QStringLiteral("127.0.0.1"))
{
    // The port comes from the running simulator; the host is replaced to test another name on the
    // same listener.
    QUrl url = simulator.baseUrl();
    url.setHost(host);
    url.setPath(QStringLiteral("/_sim/health"));
    SimClient client(trusted);
    return client.get(url);
}

} // namespace

class TestSimTls : public QObject
{
    Q_OBJECT
private slots:
    void authorityIsCreatedOnceAndReused();
    void brokenFilesAreReplaced_data();
    void brokenFilesAreReplaced();
    void trustingClientReachesLoopbackNames_data();
    void trustingClientReachesLoopbackNames();
    void clientWithoutTheAuthorityIsRefused();
};

void TestSimTls::authorityIsCreatedOnceAndReused()
{
    QTemporaryDir dir;
    // Neither level exists yet, so start() has to create the whole path.
    const QString dataDir = dir.filePath(QStringLiteral("nested/data"));
    QByteArray firstAuthority;
    QSslCertificate trusted;
    {
        // The inner block ends the first simulator before the second starts on the same directory.
        PlatformSimulator first;
        QVERIFY2(first.start(dataDir), qPrintable(first.errorString()));
        QVERIFY(first.caCreated());
        QCOMPARE(first.caCertificatePath(),
                 QDir(dataDir).absoluteFilePath(QStringLiteral("ca.pem")));
        firstAuthority = readFile(first.caCertificatePath());
        trusted = first.caCertificate();
        QVERIFY(firstAuthority.startsWith("-----BEGIN CERTIFICATE-----"));
        QVERIFY(onlyOwnerMayRead(QDir(dataDir).filePath(QStringLiteral("ca.key"))));
        QVERIFY(onlyOwnerMayRead(QDir(dataDir).filePath(QStringLiteral("server.key"))));
        QCOMPARE(health(first, trusted).status, 200);
    }

    PlatformSimulator second;
    QVERIFY2(second.start(dataDir), qPrintable(second.errorString()));
    QVERIFY(!second.caCreated());
    QCOMPARE(readFile(second.caCertificatePath()), firstAuthority);
    // A client that trusted the first run keeps working with the second.
    QCOMPARE(health(second, trusted).status, 200);
}

void TestSimTls::brokenFilesAreReplaced_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content"); // empty: the file is deleted
    QTest::addColumn<bool>("newAuthority");

    // Damage to a server file keeps the authority, so clients that trust it go on working. Losing
    // the authority's key or certificate forces a new authority.
    QTest::newRow("server certificate missing") << u"server.pem"_qs << QByteArray() << false;
    QTest::newRow("server certificate garbage") << u"server.pem"_qs << QByteArray("junk") << false;
    QTest::newRow("server key missing") << u"server.key"_qs << QByteArray() << false;
    QTest::newRow("authority key missing") << u"ca.key"_qs << QByteArray() << true;
    QTest::newRow("authority certificate garbage") << u"ca.pem"_qs << QByteArray("junk") << true;
}

void TestSimTls::brokenFilesAreReplaced()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, newAuthority);

    QTemporaryDir dir;
    QByteArray authorityBefore;
    {
        PlatformSimulator first;
        QVERIFY(first.start(dir.path()));
        authorityBefore = readFile(first.caCertificatePath());
    }
    const QString path = dir.filePath(file);
    // The old file goes in each case; rows with content then put junk in its place.
    QVERIFY(QFile::remove(path));
    if (!content.isEmpty()) {
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(content);
    }

    PlatformSimulator second;
    QVERIFY2(second.start(dir.path()), qPrintable(second.errorString()));
    QCOMPARE(second.caCreated(), newAuthority);
    // Both sides are booleans: the certificate bytes must change exactly when a new authority is
    // expected.
    QCOMPARE(readFile(second.caCertificatePath()) != authorityBefore, newAuthority);
    // With a new authority the old server certificate no longer chains up: it must be reissued.
    const SimReply reply = health(second, second.caCertificate());
    QCOMPARE(reply.error, QNetworkReply::NoError);
    QCOMPARE(reply.status, 200);
}

void TestSimTls::trustingClientReachesLoopbackNames_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("IPv4 address") << u"127.0.0.1"_qs;
    QTest::newRow("localhost") << u"localhost"_qs;
}

void TestSimTls::trustingClientReachesLoopbackNames()
{
    QFETCH(QString, host);
    SimFixture fixture;
    const SimReply reply = health(fixture.simulator, fixture.simulator.caCertificate(), host);
    QVERIFY(reply.sslErrors.isEmpty());
    QCOMPARE(reply.error, QNetworkReply::NoError);
    QCOMPARE(reply.json().value(u"ok"_qs), QJsonValue(true));
}

void TestSimTls::clientWithoutTheAuthorityIsRefused()
{
    SimFixture fixture;
    // A null certificate stands for a client that was never given the authority.
    const SimReply reply = health(fixture.simulator, QSslCertificate());
    QVERIFY(reply.finished);
    QCOMPARE(reply.error, QNetworkReply::SslHandshakeFailedError);
    // The handshake fails before any HTTP is exchanged, so there is no status to read.
    QCOMPARE(reply.status, 0);
    QVERIFY(!reply.sslErrors.isEmpty());
}

QTEST_MAIN(TestSimTls)
#include "tst_sim_tls.moc"
