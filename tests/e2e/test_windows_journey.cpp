#include "client_journey.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// A Windows user whose profile folder has a blank and diacritics, as many family PCs do: the
// installed path, the settings and the start-with-Windows entry all go through it.
const QString kWindowsUser = QStringLiteral("Ștefan Ion");
const QString kInstalled =
    QStringLiteral("C:\\users\\Ștefan Ion\\AppData\\Local\\Programs\\Velmora\\vel_mora.exe");
constexpr int kWineMs = 60000;

// The Linux path Wine shows as drive Z:.
QString onDriveZ(const QString &path)
{
    return QStringLiteral("Z:") + QDir::toNativeSeparators(path).replace(u'/', u'\\');
}

} // namespace

// The Windows program, built with Qt for Windows, installed by its own installer into a Wine
// prefix and driven like the Linux journey: through its trace and X11 (Wine draws its windows as
// X windows). The simulator's authority reaches Schannel through the development switch, which
// puts it in the current user's Root store.
class WindowsJourneyTest : public ClientJourney
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void installSignInRememberHideBringForwardAndRing();
    void anOfferedUpdateStartsTheInstallerAndTheNewVersionRuns();

private:
    QProcessEnvironment wineEnvironment() const;
    // Runs a Windows program to its end; its exit code, or -1.
    int runWine(const QStringList &arguments, QByteArray *output = nullptr,
                int timeoutMs = kWineMs);
    void bootPrefix();
    void install();
    void startClient(const QStringList &extraArguments = {});
    QProcess *startSecondInstance();
    QStringList clientArguments() const;
    // The installed program as Linux sees it in the prefix.
    QString installedFile() const;
    bool mainWindowShown();
    QString registryValue(const QString &key, const QString &name);
    void screenshot(const QString &name);
    bool quitWithCtrlQ();
    bool signInOverSchannel();

    QString m_prefix;
};

void WindowsJourneyTest::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
             "needs an X display (./dev test runs every test under Xvfb)");
    for (const char *tool : {"wine", "wineserver", "xdotool", "import"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (./dev test installs it)").arg(tool)));
    }
    QVERIFY2(QFileInfo::exists(QStringLiteral(VELMORA_WIN_SETUP)), VELMORA_WIN_SETUP);
    QVERIFY(QDir().mkpath(QStringLiteral(VELMORA_SHOTS_DIR)));
}

void WindowsJourneyTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("sim")));
    m_prefix = m_dir->filePath(QStringLiteral("prefix"));
    m_clock.start();
    bootPrefix();
}

void WindowsJourneyTest::cleanup()
{
    stopChildren();
    // Whatever still runs in the prefix (the program started by an installer, Wine's services).
    QProcess kill;
    kill.setProcessEnvironment(wineEnvironment());
    kill.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    kill.waitForFinished(10000);
    m_dir.reset();
}

QProcessEnvironment WindowsJourneyTest::wineEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), m_prefix);
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // No menu entries in the real home folder, no offers to download Mono or Gecko.
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"),
                       QStringLiteral("winemenubuilder.exe,mscoree,mshtml=d"));
    environment.insert(QStringLiteral("USER"), kWindowsUser);
    environment.insert(QStringLiteral("LOGNAME"), kWindowsUser);
    // Wine hands a Windows program the QT_ variables only under these names. The trace goes to
    // the output that Wine connects to ours; typed text is drawn only by the FreeType engine
    // under Wine (DirectWrite draws the rest).
    environment.insert(QStringLiteral("WINEQT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WINEQT_LOGGING_RULES"), loggingRules());
    environment.insert(QStringLiteral("WINEQT_MESSAGE_PATTERN"), messagePattern());
    environment.insert(QStringLiteral("WINEQT_QPA_PLATFORM"),
                       QStringLiteral("windows:fontengine=freetype"));
    return environment;
}

int WindowsJourneyTest::runWine(const QStringList &arguments, QByteArray *output, int timeoutMs)
{
    QProcess wine;
    wine.setProcessEnvironment(wineEnvironment());
    wine.setProcessChannelMode(QProcess::MergedChannels);
    wine.start(QStringLiteral("wine"), arguments);
    if (!wine.waitForFinished(timeoutMs)) {
        wine.kill();
        wine.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = wine.readAll();
    return wine.exitStatus() == QProcess::NormalExit ? wine.exitCode() : -1;
}

// A new prefix, as a fresh Windows 10 user: Wine starts as Windows 7 otherwise, for which Qt
// names no version.
void WindowsJourneyTest::bootPrefix()
{
    QCOMPARE(runWine({QStringLiteral("winecfg"), QStringLiteral("-v"), QStringLiteral("win10")}),
             0);
    // Without a window manager Wine waits for one at every window that goes; its own frames
    // stand in.
    QCOMPARE(runWine({QStringLiteral("reg"), QStringLiteral("add"),
                      QStringLiteral("HKCU\\Software\\Wine\\X11 Driver"), QStringLiteral("/v"),
                      QStringLiteral("Managed"), QStringLiteral("/t"), QStringLiteral("REG_SZ"),
                      QStringLiteral("/d"), QStringLiteral("N"), QStringLiteral("/f")}),
             0);
}

QString WindowsJourneyTest::installedFile() const
{
    return m_prefix + QStringLiteral("/drive_c/users/") + kWindowsUser +
           QStringLiteral("/AppData/Local/Programs/Velmora/vel_mora.exe");
}

// As a user installs it: the installer's own silent switch, nothing started afterwards.
void WindowsJourneyTest::install()
{
    QByteArray output;
    QCOMPARE(runWine({QStringLiteral(VELMORA_WIN_SETUP), QStringLiteral("/S")}, &output), 0);
    QVERIFY2(QFileInfo::exists(installedFile()), output.constData());
}

void WindowsJourneyTest::startClient(const QStringList &extraArguments)
{
    m_client = startChild(QStringLiteral("wine"), clientArguments() + extraArguments,
                          wineEnvironment(), QProcess::MergedChannels);
    connect(m_client, &QProcess::readyRead, this, &WindowsJourneyTest::readClient);
    QVERIFY2(m_client->waitForStarted(10000), qPrintable(m_client->errorString()));
}

QProcess *WindowsJourneyTest::startSecondInstance()
{
    return startChild(QStringLiteral("wine"), clientArguments(), wineEnvironment(),
                      QProcess::MergedChannels);
}

// The installed program, pointed at the simulator, and allowed to write its start-with-Windows
// entry as a shipped one does.
QStringList WindowsJourneyTest::clientArguments() const
{
    return {kInstalled, QStringLiteral("--platform-host=localhost:") + m_port,
            QStringLiteral("--dev-ca=") + onDriveZ(m_caPath), QStringLiteral("--dev-autostart")};
}

// The main window is on screen: a visible window of the program larger than an icon.
bool WindowsJourneyTest::mainWindowShown()
{
    const QList<std::pair<QString, QRect>> windows = clientWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](const auto &window) { return window.second.width() > kTrayIconMax; });
}

// A value as regedit exports it (reg query prints through the console's code page, which has
// no "Ș"): "\"C:\\…\" --hidden" for text, hex:02,00,… for bytes; empty when absent.
QString WindowsJourneyTest::registryValue(const QString &key, const QString &name)
{
    const QString file = m_dir->filePath(QStringLiteral("export.reg"));
    QFile::remove(file);
    if (runWine({QStringLiteral("reg"), QStringLiteral("export"), key, onDriveZ(file),
                 QStringLiteral("/y")}) != 0)
        return {};
    QFile exported(file);
    if (!exported.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = exported.readAll();
    // UTF-16 with its byte-order mark.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    const QString prefix = u'"' + name + QStringLiteral("\"=");
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

void WindowsJourneyTest::screenshot(const QString &name)
{
    const QString path = QStringLiteral(VELMORA_SHOTS_DIR "/") + name + QStringLiteral(".png");
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), path});
}

bool WindowsJourneyTest::quitWithCtrlQ()
{
    if (!press(QStringLiteral("ctrl+q")) || !click("dialog_yes"))
        return false;
    if (!m_client->waitForFinished(kStepMs)) {
        m_failure = failure(QStringLiteral("the program to end after Ctrl+Q"));
        return false;
    }
    return true;
}

// Wine's Schannel, which runs over GnuTLS, now and then fails the first handshake of a process at
// once ("GnuTLS error: The requested data were not available", about one run in fifteen under a
// loaded CI); the form then shows its error, and a user presses again. A sign-in that fails twice
// fails the test.
bool WindowsJourneyTest::signInOverSchannel()
{
    if (signIn())
        return true;
    if (!placeOf("login_error"))
        return false;
    qWarning().noquote() << "the first sign-in failed under Wine; pressing it again";
    return click("login_submit") && awaitLine("velmora.journey", "home painted", kStepMs,
                                              {{"velmora.automation", "key login_error"}});
}

void WindowsJourneyTest::installSignInRememberHideBringForwardAndRing()
{
    install();
    startSimulator();
    startClient();
    if (QTest::currentTestFailed())
        return;

    // Signed in over Schannel, with "remember" ticked as it comes.
    QVERIFY2(awaitLine("velmora.journey", "login shown", kStartMs), qPrintable(m_failure));
    m_mark = 0;
    QVERIFY2(awaitLine("velmora.journey", "intro done", kStartMs), qPrintable(m_failure));
    screenshot(QStringLiteral("01-login"));
    m_mark = 0;
    QVERIFY2(signInOverSchannel(), qPrintable(m_failure));
    screenshot(QStringLiteral("02-home"));

    // The session came from the Credential Manager: a new start is signed in at once.
    QVERIFY2(quitWithCtrlQ(), qPrintable(m_failure));
    QCOMPARE(m_client->exitCode(), 0);
    forgetLog();
    startClient();
    QVERIFY2(awaitLine("velmora.startup", "mounted after", kStartMs), qPrintable(m_failure));
    QVERIFY2(m_lines.at(m_mark - 1).message.contains("signed in: true"),
             m_lines.at(m_mark - 1).message.constData());
    QVERIFY2(awaitLine("velmora.journey", "home painted", kStepMs), qPrintable(m_failure));

    // Its log is on disk in the user's local data: both starts, and not the password.
    QFile log(m_prefix + QStringLiteral("/drive_c/users/") + kWindowsUser +
              QStringLiteral("/AppData/Local/Velmora/Velmora/logs/velmora.log"));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QByteArray logged = log.readAll();
    QCOMPARE(logged.count("I default: Velmora 2.0.8 started"), 2);
    QVERIFY2(logged.contains("velmora.journey: home painted"), logged.right(2000).constData());
    QVERIFY(!logged.contains(kPassword.toUtf8()));

    // Started with Windows from where it is installed, the path quoted for its blank.
    const QString runKey =
        QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    QString exportedPath = kInstalled;
    exportedPath.replace(u'\\', QStringLiteral("\\\\"));
    QCOMPARE(registryValue(runKey, QStringLiteral("Velmora")),
             QStringLiteral("\"\\\"%1\\\" --hidden\"").arg(exportedPath));
    const QString approved =
        registryValue(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\"
                                     "CurrentVersion\\Explorer\\StartupApproved\\Run"),
                      QStringLiteral("Velmora"));
    QVERIFY2(approved.startsWith(QStringLiteral("hex:02,")), qPrintable(approved));

    // Closing the window hides it; the program runs on in the tray.
    QVERIFY2(press(QStringLiteral("alt+F4")), qPrintable(m_failure));
    QVERIFY2(awaitLine("velmora.startup", "window hidden", kStepMs), qPrintable(m_failure));
    QVERIFY2(QTest::qWaitFor([this] { return !mainWindowShown(); }, kStepMs),
             "the window stayed on screen after it was closed");
    QTest::qWait(1000);
    QVERIFY2(m_client->state() == QProcess::Running, "closing the window ended the program");
    screenshot(QStringLiteral("03-tray"));

    // A second start leaves at once and brings the first forward.
    QProcess *second = startSecondInstance();
    QVERIFY2(second->waitForFinished(kWineMs), "the second start did not end");
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(awaitLine("velmora.startup", "window visible", kStepMs), qPrintable(m_failure));
    QVERIFY2(QTest::qWaitFor([this] { return mainWindowShown(); }, kStepMs),
             "the second start did not bring the window forward");
    QTest::qWait(1500);
    screenshot(QStringLiteral("04-brought-forward"));

    // As Windows starts it at sign-in: hidden, signed in, polling.
    QVERIFY2(quitWithCtrlQ(), qPrintable(m_failure));
    QCOMPARE(m_client->exitCode(), 0);
    forgetLog();
    startClient({QStringLiteral("--hidden")});
    QVERIFY2(awaitLine("velmora.journey", "call polled", kStartMs), qPrintable(m_failure));
    QVERIFY2(!seen("velmora.startup", "window visible"), "a hidden start showed the window");
    QVERIFY(!mainWindowShown());

    // A call comes while hidden: the window comes up ringing, and the answer is posted once.
    const QByteArray callId = queueCall(4127);
    QVERIFY2(!callId.isEmpty(), "the simulator did not queue the call");
    QVERIFY2(awaitLine("velmora.journey", "ring painted " + callId, kStepMs),
             qPrintable(m_failure));
    const qsizetype painted = m_mark;
    m_mark = 0;
    QVERIFY2(awaitLine("velmora.journey", "ring sound started", kStepMs,
                       {{"velmora.journey", "ring sound failed"}}),
             qPrintable(m_failure));
    m_mark = painted;
    QVERIFY2(QTest::qWaitFor([this] { return mainWindowShown(); }, kStepMs),
             "the ring did not bring the window up");
    QVERIFY(QTest::qWaitFor([this] { return introDone(); }, kStepMs));
    QTest::qWait(1000);
    screenshot(QStringLiteral("05-ring"));
    QVERIFY2(click("ring_answer"), qPrintable(m_failure));
    QVERIFY2(awaitLine("velmora.journey", "ring ended " + callId + " accepted", kStepMs),
             qPrintable(m_failure));
    // The answer is posted as the dialog closes.
    QTRY_COMPARE_WITH_TIMEOUT(callStatuses(), QStringList({"delivered", "accepted"}), kStepMs);
    const QJsonObject delivered = control(QStringLiteral("calls"))
                                      .value(QStringLiteral("statuses"))
                                      .toArray()
                                      .first()
                                      .toObject()
                                      .value(QStringLiteral("info"))
                                      .toObject();
    QCOMPARE(delivered.value(QStringLiteral("via")).toString(), QStringLiteral("win_bg"));
    const QString model = delivered.value(QStringLiteral("model")).toString();
    QVERIFY2(model.startsWith(QStringLiteral("Windows ")) && !model.contains(u"unknown"),
             qPrintable(model));
    QTest::qWait(2000);
    QCOMPARE(callStatuses(), QStringList({"delivered", "accepted"}));
    // A connection whose signal the meta-object does not recognise fails silently on Windows.
    QVERIFY2(!m_output.contains("signal not found"), m_output.constData());
}

// The start-up check offers a newer version; "update now" downloads the real installer, checks
// its digest and starts it with the update's switches, and the program leaves; the installer
// puts the new files in place and starts the installed program.
void WindowsJourneyTest::anOfferedUpdateStartsTheInstallerAndTheNewVersionRuns()
{
    install();
    startSimulator();
    const QString installed = installedFile();
    // The installer writes its uninstaller again: its sign that it ran.
    const QString uninstaller =
        QFileInfo(installed).dir().filePath(QStringLiteral("uninstall.exe"));
    QVERIFY(QFile::remove(uninstaller));

    QCOMPARE(
        m_sim
            ->post(
                QUrl(QStringLiteral("https://127.0.0.1:%1/_sim/update/installer").arg(m_port)),
                QJsonDocument(
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Velmora-Setup-2.1.0.exe")},
                                {QStringLiteral("file"), QStringLiteral(VELMORA_WIN_SETUP)}})
                    .toJson())
            .status,
        200);
    QCOMPARE(m_sim
                 ->post(QUrl(QStringLiteral("https://127.0.0.1:%1/_sim/update/check").arg(m_port)),
                        QByteArray(R"({"installer":true,"version":"2.1.0"})"))
                 .status,
             200);
    startClient();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(signInOverSchannel(), qPrintable(m_failure));
    QVERIFY2(click("update_main"), qPrintable(m_failure));
    screenshot(QStringLiteral("06-update"));
    if (!m_client->waitForFinished(kWebMs))
        QFAIL(qPrintable(failure(QStringLiteral("the program to leave for the installer"))));
    QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->exitCode(), 0);

    const QJsonObject update = control(QStringLiteral("update"));
    QCOMPARE(update.value(u"checks").toArray().first().toObject().value(u"platform").toString(),
             QStringLiteral("windows"));
    // The installer ran and started the installed program.
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(uninstaller); }, kWineMs),
             "the installer did not run");
    const auto installedRuns = [] {
        QProcess search;
        search.start(QStringLiteral("pgrep"),
                     {QStringLiteral("-f"), QStringLiteral("Programs.Velmora.vel_mora\\.exe")});
        search.waitForFinished(5000);
        return !search.readAllStandardOutput().trimmed().isEmpty();
    };
    QVERIFY2(QTest::qWaitFor(installedRuns, kWineMs), "the installed program was not started");
    QTest::qWait(3000);
    screenshot(QStringLiteral("07-updated"));
}

QTEST_GUILESS_MAIN(WindowsJourneyTest)
#include "test_windows_journey.moc"
