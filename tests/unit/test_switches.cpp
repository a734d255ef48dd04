/*
 * Checks how AppConfig::fromArguments turns command-line arguments into a host, an authority file,
 * a poll interval and an autostart flag. The rows state what a development build reads, and the
 * test body swaps in the built-in values when VELMORA_DEVELOPMENT is not defined. Because init
 * makes warnings fail the test, a row's developmentSwitch value also decides whether a log line
 * must appear.
 */
#include "core/app_config.h"
#include "platform/velmora_version.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;

namespace {
// Taken from the build's own macro, so the expectations follow whichever host was configured.
const QString kCompiledHost = QStringLiteral(VELMORA_DEFAULT_PLATFORM_HOST);
} // namespace

// The development switches: another server, another authority and a shorter call poll. This
// source is built twice: against the core as configured, and with the configuration code built as
// a shipped program has it, where those switches are ignored with one line in the log.
class SwitchesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test forgets this setting after each test function, so it is armed again before each row.
    // A message announced with ignoreMessage is exempt.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void fromArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("host"); // as a development build reads it; empty: compiled-in
        QTest::addColumn<QString>("authority");
        QTest::addColumn<int>("pollMs");             // as a development build reads it
        QTest::addColumn<bool>("autostart");         // as a development build reads it
        QTest::addColumn<bool>("developmentSwitch"); // one of the four was given
        QTest::newRow("none") << QStringList() << QString() << QString() << 4000 << false << false;
        QTest::newRow("host and authority")
            << QStringList{QStringLiteral("--platform-host=localhost:8443"),
                           QStringLiteral("--dev-ca=/tmp/ca.pem")}
            << QStringLiteral("localhost:8443") << QStringLiteral("/tmp/ca.pem") << 4000 << false
            << true;
        // The port stays part of the host string: b.test:1 is expected back unsplit.
        QTest::newRow("the last one counts")
            << QStringList{QStringLiteral("--platform-host=a.test"),
                           QStringLiteral("--platform-host=b.test:1")}
            << QStringLiteral("b.test:1") << QString() << 4000 << false << true;
        QTest::newRow("authority alone")
            << QStringList{QStringLiteral("--dev-ca=ca.pem")} << QString()
            << QStringLiteral("ca.pem") << 4000 << false << true;
        // The switch is present, so it counts as given, but its empty value falls back to the
        // compiled-in host.
        QTest::newRow("empty host") << QStringList{QStringLiteral("--platform-host=")} << QString()
                                    << QString() << 4000 << false << true;
        // Without the equals sign these are not the switches at all, so a shipped build must not
        // warn about them.
        QTest::newRow("names without a value")
            << QStringList{QStringLiteral("--platform-host"), QStringLiteral("--dev-ca")}
            << QString() << QString() << 4000 << false << false;
        // The poll switch alone makes this a development row; --hidden is not one of the four.
        QTest::newRow("poll and hidden")
            << QStringList{QStringLiteral("--hidden"), QStringLiteral("--call-poll-ms=100")}
            << QString() << QString() << 100 << false << true;
        // 49 ms is refused and the poll stays at 4000, yet the switch was still given and a
        // shipped build reports it.
        QTest::newRow("poll too short") << QStringList{QStringLiteral("--call-poll-ms=49")}
                                        << QString() << QString() << 4000 << false << true;
        QTest::newRow("start with the OS")
            << QStringList{QStringLiteral("--platform-host=localhost:1"),
                           QStringLiteral("--dev-autostart")}
            << QStringLiteral("localhost:1") << QString() << 4000 << true << true;
        // This switch takes no value and must match exactly, so the form with =1 is neither obeyed
        // nor warned about.
        QTest::newRow("start with the OS, misspelt")
            << QStringList{QStringLiteral("--dev-autostart=1")} << QString() << QString() << 4000
            << false << false;
    }
    void fromArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, host);
        QFETCH(QString, authority);
        QFETCH(int, pollMs);
        QFETCH(bool, autostart);
        QFETCH(bool, developmentSwitch);
#ifdef VELMORA_DEVELOPMENT
        // A development build expects no warning in any row; init would turn one into a failure.
        Q_UNUSED(developmentSwitch);
        const QString expectedHost = host.isEmpty() ? kCompiledHost : host;
        const QString expectedAuthority = authority;
#else
        Q_UNUSED(host);
        Q_UNUSED(authority);
        // Must be announced before the arguments are read. The test also fails if the message
        // never comes, and one announcement covers one message: two switches, as in "host and
        // authority", must still give a single line.
        if (developmentSwitch)
            QTest::ignoreMessage(
                QtWarningMsg,
                "--platform-host=, --dev-ca=, --call-poll-ms= and --dev-autostart are ignored in "
                "this build");
        const QString expectedHost = kCompiledHost;
        const QString expectedAuthority;
        // QFETCH made local copies, so overwriting them leaves the table untouched.
        pollMs = 4000; // the product's own poll, whatever was asked
        autostart = false;
#endif
        const AppConfig config = AppConfig::fromArguments(arguments);
        QCOMPARE(config.platformHost, expectedHost);
        QCOMPARE(config.developmentCaFile, expectedAuthority);
        QCOMPARE(config.callPollMs, pollMs);
        QCOMPARE(config.developmentAutostart, autostart);
        // Only the host decides this. With "authority alone" the host stays compiled-in, so the
        // result is false although a development switch was given.
        QCOMPARE(config.isDevelopment(), expectedHost != kCompiledHost);
    }
};

QTEST_GUILESS_MAIN(SwitchesTest)
#include "test_switches.moc"
