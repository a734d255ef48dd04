/*
 * Checks how the updater asks for a newer version and reads the answer, using a local HTTPS
 * simulator. A test sets the simulator's answer first, usually with serve(), then blocks on
 * check() and compares the returned data and the request that arrived. The outcome has three
 * forms: an update is available, nothing is newer (both flags false), or the check failed. init()
 * builds a new updater for each row and sets the version back to 2.0.8, since one test changes it.
 */
#include "core/app_config.h"
#include "fixed_app_version.h"
#include "services/zelk_updater.h"

#include "sim/platform_simulator.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

// The update check against the simulator's check address over HTTPS.
class ZelkUpdaterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(m_simDir.path()), qPrintable(m_sim.errorString()));
        QVERIFY(trustDevelopmentAuthority(m_sim.caCertificatePath()));
    }

    void init()
    {
        m_sim.reset();
        m_version.text = QStringLiteral("2.0.8");
        // The known folders, the third service, are left out because no download is made here. The
        // version is passed as a pointer, so a later change of m_version.text is seen by the next
        // check().
        m_updater = std::make_unique<ZelkUpdater>(
            ZelkUpdater::Services{QStringLiteral("127.0.0.1:%1").arg(m_sim.port()), &m_version});
    }

    void versionCodes_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("code");
        // The code is the first part times 10000, plus the second times 100, plus the third: 2.1.3
        // gives 20000 + 100 + 3 = 20103. Missing parts count 0.
        QTest::newRow("three parts") << "2.1.3" << qint64(20103);
        QTest::newRow("two parts") << "2.1" << qint64(20100);
        QTest::newRow("one part") << "3" << qint64(30000);
        QTest::newRow("build suffix") << "2.1.3+45" << qint64(20103);
        QTest::newRow("fourth part ignored") << "1.2.3.4" << qint64(10203);
        QTest::newRow("a letter counts 0") << "3.b.7" << qint64(30007);
        // Parts are not capped at 99, so they can run over into the next place: 10000 + 100 * 100
        // = 20000, the same code as 2.0.0.
        QTest::newRow("unbounded parts") << "1.100.0" << qint64(20000);
        QTest::newRow("no digits") << "beta" << qint64(0);
        QTest::newRow("zero") << "0.0.0" << qint64(0);
    }

    void versionCodes()
    {
        QFETCH(QString, version);
        QFETCH(qint64, code);
        QCOMPARE(ZelkUpdater::codeFrom(version), code);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("failed");
        // Left without its closing brace on purpose, so that a row can either close it or add one
        // more field first.
        const QByteArray update = R"({"ok":true,"update_available":true,)"
                                  R"("download_url":"https://x/setup.exe")";
        QTest::newRow("nothing newer")
            << 200 << QByteArray(R"({"ok":true,"update_available":false})") << false << false;
        QTest::newRow("an update") << 200 << update + "}" << true << false;
        QTest::newRow("an update without its address")
            << 200 << QByteArray(R"({"ok":true,"update_available":true,"download_url":null})")
            << false << true;
        QTest::newRow("not ok") << 200 << QByteArray(R"({"ok":false})") << false << true;
        QTest::newRow("not modified") << 304 << QByteArray() << false << true;
        // The body alone would read as "nothing newer". The status decides first, so a server
        // error is not taken for being up to date.
        QTest::newRow("server error") << 500 << QByteArray(R"({"ok":true})") << false << true;
        QTest::newRow("malformed") << 200 << QByteArray("<html>") << false << true;
        QTest::newRow("a list") << 200 << QByteArray("[]") << false << true;
        // One field of the wrong type makes the whole answer a failure, even though the address
        // and the update flag are fine.
        QTest::newRow("a name that is a number")
            << 200 << update + R"(,"latest_version_name":2})" << false << true;
    }

    // Only a real answer with nothing newer is "up to date"; anything unreadable is a failure.
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, available);
        QFETCH(bool, failed);
        serve(status, body);
        const ZelkUpdateInfo info = QCoro::waitFor(m_updater->check());
        QCOMPARE(info.available, available);
        QCOMPARE(info.failed, failed);
        QCOMPARE(m_sim.updates().checks().size(), 1);
        const sim::CheckRequest asked = m_sim.updates().checks().constFirst();
        QCOMPARE(asked.app, "velmora");
        // The version goes out as its code: 2.0.8 becomes 20000 + 0 + 8.
        QCOMPARE(asked.current, "20008");
        QCOMPARE(asked.platform, "linux");
    }

    void theFieldsOfAnUpdate_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("force");
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::newRow("forced, whole size") << QByteArray(R"("is_force":true,"file_size":1234)")
                                            << true << std::optional<qint64>(1234);
        // Only the JSON value true forces an update; the text "true" and the number 1 count as
        // false without failing the check. A fractional size is cut, not rounded, so 1234.9 gives
        // 1234.
        QTest::newRow("force as text, fractional size")
            << QByteArray(R"("is_force":"true","file_size":1234.9)") << false
            << std::optional<qint64>(1234);
        QTest::newRow("force as 1, no size")
            << QByteArray(R"("is_force":1,"file_size":null)") << false << std::optional<qint64>();
    }

    void theFieldsOfAnUpdate()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, force);
        QFETCH(std::optional<qint64>, size);
        serve(200, R"({"ok":true,"update_available":true,"download_url":"https://h/s.exe",)"
                   R"("latest_version_name":"2.1.0","changelog":"**Nou**","sha256":null,)" +
                       extra + "}");
        const ZelkUpdateInfo info = QCoro::waitFor(m_updater->check());
        QVERIFY(info.available);
        QVERIFY(!info.failed);
        QCOMPARE(info.force, force);
        QCOMPARE(info.fileSize, size);
        QCOMPARE(info.downloadUrl, std::optional<QString>(QStringLiteral("https://h/s.exe")));
        QCOMPARE(info.latestVersionName, std::optional<QString>(QStringLiteral("2.1.0")));
        QCOMPARE(info.changelog, std::optional<QString>(QStringLiteral("**Nou**")));
        // A null in the answer becomes an empty optional, not an empty text, so later code can
        // tell that no digest was given.
        QCOMPARE(info.sha256, std::optional<QString>());
    }

    void noUsableVersionAsksNothing()
    {
        // This version has code 0, which stands for no usable version. The check must fail before
        // any request is made, as the empty list of checks shows.
        m_version.text = QStringLiteral("0.0.0");
        const ZelkUpdateInfo info = QCoro::waitFor(m_updater->check());
        QVERIFY(info.failed);
        QVERIFY(!info.available);
        QVERIFY(m_sim.updates().checks().isEmpty());
    }

    void aLateAnswerIsAFailure()
    {
        sim::CheckAnswer answer;
        answer.delayMs = 2000;
        m_sim.updates().setCheckAnswer(answer);
        // The limit of 300 ms lies well below the 2 second delay, so the check ends on its own
        // timeout before the answer comes.
        m_updater->setCheckTimeout(std::chrono::milliseconds(300));
        const ZelkUpdateInfo info = QCoro::waitFor(m_updater->check());
        QVERIFY(info.failed);
    }

    void noServerIsAFailure()
    {
        // The address is fixed when an updater is built, so a separate one is needed. The test
        // relies on nothing listening on port 1 of this machine.
        ZelkUpdater updater({QStringLiteral("127.0.0.1:1"), &m_version});
        QVERIFY(QCoro::waitFor(updater.check()).failed);
    }

private:
    void serve(int status, const QByteArray &body)
    {
        sim::CheckAnswer answer;
        answer.status = status;
        // The body is sent as given, which lets rows send text that is not JSON. The call has to
        // come before check().
        answer.raw = body;
        m_sim.updates().setCheckAnswer(answer);
    }

    // The order matters for destruction, which runs backwards: the updater ends before the version
    // it points to, and the simulator before its folder.
    QTemporaryDir m_simDir;
    sim::PlatformSimulator m_sim;
    test::FixedAppVersion m_version;
    std::unique_ptr<ZelkUpdater> m_updater;
};

QTEST_GUILESS_MAIN(ZelkUpdaterTest)
#include "test_zelk_updater.moc"
