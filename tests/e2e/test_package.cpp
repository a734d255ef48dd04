#include "client_journey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

namespace {

constexpr int kToolMs = 300000;

// What a tool printed (both channels); `exitCode` is -1 when it could not run or did not end.
QString runTool(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kToolMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
    *exitCode =
        process.exitStatus() == QProcess::NormalExit && process.error() == QProcess::UnknownError
            ? process.exitCode()
            : -1;
    return QString::fromUtf8(process.readAll());
}

// The value of a key of a desktop entry's main group, as written.
QString entryValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString prefix = key + u'=';
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(prefix))
            return text.mid(prefix.size());
    }
    return {};
}

} // namespace

// The Debian package this build makes, as a user's system gets it: Debian's own checks on the
// file, then the program unpacked into a scratch root and started from there, with nothing but
// its own RUNPATH to find its libraries and its browser module.
class PackageTest : public ClientJourney
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void debiansChecksFindNoError();
    void theUnpackedProgramSignsInOpensAPageAndStartsWithTheOs();

private:
    QString unpacked(const QString &path) const { return m_root + path; }
    QString appEntry() const
    {
        return unpacked(QStringLiteral("/usr/share/applications/" VELMORA_APP_ID ".desktop"));
    }
    // The window's WM_CLASS class part, read from the X server.
    QString windowClass();

    QTemporaryDir m_work;
    QString m_package;
    QString m_root;
};

void PackageTest::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
             "needs an X display (./dev test runs every test under Xvfb)");
    for (const char *tool :
         {"cpack", "dpkg-deb", "lintian", "appstreamcli", "desktop-file-validate", "readelf",
          "xprop", "xdotool", "dbus-daemon", "gnome-keyring-daemon"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (./dev test installs it)").arg(tool)));
    }
    QVERIFY(m_work.isValid());
    int exitCode = -1;
    const QString packing = runTool(
        QStringLiteral("cpack"),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(VELMORA_CPACK_CONFIG), QStringLiteral("-B"), m_work.filePath("out")},
        &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(packing));
    m_package = m_work.filePath(QStringLiteral("out/velmora_" VELMORA_VERSION "_amd64.deb"));
    QVERIFY2(QFileInfo::exists(m_package), qPrintable(packing));
    // The program reports its own path with links resolved: the root is named the same way.
    QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("root"))));
    m_root = QFileInfo(m_work.filePath(QStringLiteral("root"))).canonicalFilePath();
    const QString unpacking =
        runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, m_root}, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(unpacking));
}

void PackageTest::init()
{
    makeHome();
}

void PackageTest::cleanup()
{
    stopChildren();
    m_dir.reset();
}

void PackageTest::debiansChecksFindNoError()
{
    int exitCode = -1;
    const QString lintian = runTool(QStringLiteral("lintian"), {m_package}, &exitCode);
    static const QRegularExpression error(QStringLiteral("^E: "),
                                          QRegularExpression::MultilineOption);
    QVERIFY2(exitCode == 0 && !lintian.contains(error), qPrintable(lintian));

    const QString metainfo =
        unpacked(QStringLiteral("/usr/share/metainfo/" VELMORA_APP_ID ".metainfo.xml"));
    const QString appstream =
        runTool(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo}, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(appstream));
    const QString desktop =
        runTool(QStringLiteral("desktop-file-validate"), {appEntry()}, &exitCode);
    QVERIFY2(exitCode == 0 && desktop.trimmed().isEmpty(), qPrintable(desktop));

    // The program and the module find the private libraries beside them, wherever they lie.
    for (const char *file : {"/usr/lib/velmora/vel_mora", "/usr/lib/velmora/libvelmora_web.so"}) {
        const QString dynamic =
            runTool(QStringLiteral("readelf"),
                    {QStringLiteral("-d"), unpacked(QString::fromLatin1(file))}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(dynamic));
        QVERIFY2(
            dynamic.contains(QStringLiteral("(RUNPATH)            Library runpath: [$ORIGIN]")),
            qPrintable(QString::fromLatin1(file) + u'\n' + dynamic));
    }
    const QFileInfo link(unpacked(QStringLiteral("/usr/bin/velmora")));
    QVERIFY2(link.isSymLink(), "no /usr/bin/velmora link");
    QCOMPARE(QFile::symLinkTarget(link.filePath()),
             unpacked(QStringLiteral("/usr/lib/velmora/vel_mora")));
    // Relative, so that it holds in any root.
    QCOMPARE(QString::fromStdString(std::filesystem::read_symlink(link.filePath().toStdString())),
             QStringLiteral("../lib/velmora/vel_mora"));
}

void PackageTest::theUnpackedProgramSignsInOpensAPageAndStartsWithTheOs()
{
    startSimulator();
    startKeyring();
    QProcessEnvironment environment = clientEnvironment();
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    const QString launcher = unpacked(QStringLiteral("/usr/bin/velmora"));
    // localhost, not the address: the browser engine refuses the certificate for a bare IP.
    m_client =
        startChild(launcher,
                   {QStringLiteral("--platform-host=localhost:") + m_port,
                    QStringLiteral("--dev-ca=") + m_caPath, QStringLiteral("--dev-autostart")},
                   environment, QProcess::MergedChannels);
    connect(m_client, &QProcess::readyRead, this, &PackageTest::readClient);
    QVERIFY2(m_client->waitForStarted(10000), qPrintable(m_client->errorString()));
    QVERIFY2(signIn(), qPrintable(m_failure));

    // The menu entry's StartupWMClass is what the desktop matches the window by.
    const QString expectedClass = entryValue(appEntry(), QStringLiteral("StartupWMClass"));
    QVERIFY2(!expectedClass.isEmpty(), "the desktop entry has no StartupWMClass");
    QCOMPARE(windowClass(), expectedClass);

    // Started at the next sign-in to the desktop through the package's link, hidden.
    const QString autostart =
        m_dir->filePath(QStringLiteral("home/config/autostart/velmora.desktop"));
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(autostart), "no start-with-OS entry", kStepMs);
    QCOMPARE(entryValue(autostart, QStringLiteral("Exec")),
             u'"' + launcher + QStringLiteral("\" --hidden"));

    // A page: the browser module is the one beside the unpacked program.
    QVERIFY2(click("tab_quiz"), qPrintable(m_failure));
    QVERIFY2(awaitLine("velmora.journey", "web loaded quiz ok", kWebMs,
                       {{"velmora.journey", "web loaded quiz failed"}}),
             qPrintable(m_failure));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_client->processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char *file : {"libvelmora_web.so", "libvelmora_ui.so", "libvelmora_core.so",
                             "libvelmora_platform.so"}) {
        const QString path =
            unpacked(QStringLiteral("/usr/lib/velmora/")) + QString::fromLatin1(file);
        QVERIFY2(mapped.contains(' ' + path.toUtf8() + '\n'),
                 qPrintable(path + QStringLiteral(" is not mapped")));
    }
}

QString PackageTest::windowClass()
{
    std::optional<std::pair<QString, QRect>> main;
    for (const auto &window : clientWindows()) {
        if (!main || window.second.width() * window.second.height() >
                         main->second.width() * main->second.height())
            main = window;
    }
    if (!main)
        return {};
    int exitCode = -1;
    const QString property =
        runTool(QStringLiteral("xprop"),
                {QStringLiteral("-id"), main->first, QStringLiteral("WM_CLASS")}, &exitCode);
    // WM_CLASS(STRING) = "instance", "class"
    static const QRegularExpression pattern(QStringLiteral("= \"[^\"]*\", \"([^\"]*)\""));
    return pattern.match(property).captured(1);
}

QTEST_GUILESS_MAIN(PackageTest)
#include "test_package.moc"
