/*
 * Starts the simulator as a child process and judges it from outside, by its output, files, HTTPS
 * answer and exit code. One test reads the banner, takes address and certificate path from it,
 * makes a request with these and then terminates the program. The other compares the printed
 * account list with the accounts compiled into the test.
 */
#include "sim_client.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// The simulator as `./dev run` uses it: a separate program that says where it listens.
class TestSimProcess : public QObject
{
    Q_OBJECT
private slots:
    void announcesItselfServesAndStopsOnTerminate();
    void listsTheDemoAccounts();
};

void TestSimProcess::announcesItselfServesAndStopsOnTerminate()
{
    QTemporaryDir dir;
    const QString portFile = dir.filePath(u"sim.port"_qs);
    QProcess process;
    process.setProgram(QStringLiteral(VELMORA_SIM_EXECUTABLE));
    // Port 0 lets the system pick a free port, so runs side by side don't collide; the real one is
    // learned from the banner.
    process.setArguments({u"--port"_qs, u"0"_qs, u"--data-dir"_qs, dir.filePath(u"data"_qs),
                          u"--port-file"_qs, portFile});
    process.start();
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 20000);

    const QString banner = QString::fromUtf8(process.readLine()).trimmed();
    // Captures the base URL, the port alone and the absolute path of the authority certificate, in
    // this order.
    static const QRegularExpression pattern(
        u"^velmora-platform-sim (https://127\\.0\\.0\\.1:(\\d+)) ca=(/.+/ca\\.pem)$"_qs);
    const QRegularExpressionMatch match = pattern.match(banner);
    QVERIFY2(match.hasMatch(), qPrintable(banner));
    QFile written(portFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll().trimmed(), match.captured(2).toLatin1());
    written.close();

    const QList<QSslCertificate> authority = QSslCertificate::fromPath(match.captured(3));
    QCOMPARE(authority.size(), 1);
    SimClient client(authority.first());
    const SimReply health = client.get(QUrl(match.captured(1) + u"/_sim/health"_qs));
    QCOMPARE(health.status, 200);
    QCOMPARE(health.json(), (QJsonObject{{u"ok"_qs, true}}));

    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // A port file left behind would point to a server that is gone.
    QVERIFY(!QFile::exists(portFile));
    // The accounts are logged to standard error, apart from the banner on standard output.
    const QByteArray log = process.readAllStandardError();
    QVERIFY(log.contains("maria.popescu@velmora.test"));
}

void TestSimProcess::listsTheDemoAccounts()
{
    QProcess process;
    process.start(QStringLiteral(VELMORA_SIM_EXECUTABLE), {u"--list-accounts"_qs});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QString listing = QString::fromUtf8(process.readAllStandardOutput());
    for (const auto &account : velmora::sim::demoAccounts()) {
        QVERIFY(listing.contains(account.email));
        QVERIFY(listing.contains(account.password));
        QVERIFY(listing.contains(account.role));
    }
}

QTEST_MAIN(TestSimProcess)
#include "tst_sim_process.moc"
