/*
 * Gives the launcher a small file with a chosen name and chosen first bytes, then checks both the
 * outcome it reports and what reached the desktop. A recording UrlLauncher is passed in place of
 * the real one, so the URLs it collects show what would have been opened. Each data row carries
 * one flag, and the test body derives both expectations from it: a refusal must come with an empty
 * list, not only with the right outcome.
 */
#include "platform/installer_launcher.h"
#include "platform/url_launcher.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace velmora;

namespace {

// Stands in for the desktop's file handler, which would open a real application here.
class RecordingDesktop final : public UrlLauncher
{
public:
    QList<QUrl> opened;

    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        co_return true;
    }
};

} // namespace

// The Linux launcher hands a downloaded installer to the desktop, but never a Windows one: the
// desktop would offer to run it through Wine.
class InstallerLauncherTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyThisSystemsInstallersReachTheDesktop_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<bool>("handed");
        QTest::newRow("a package") << "velmora-2.1.0.deb" << QByteArray("!<arch>\n") << true;
        // The literal is in two parts because a hex escape takes in every hex digit that follows:
        // the E would join \x7f.
        QTest::newRow("an AppImage") << "Velmora-2.1.0.AppImage"
                                     << QByteArray("\x7f"
                                                   "ELF")
                                     << true;
        QTest::newRow("an .exe") << "velmora-setup 2.1.0.exe" << QByteArray("MZ") << false;
        // The name alone must be enough to refuse, in capitals too: these bytes are no program's.
        QTest::newRow("an .EXE of other bytes") << "SETUP.EXE" << QByteArray("xx") << false;
        QTest::newRow("an .msi") << "velmora.msi" << QByteArray("\xd0\xcf\x11\xe0") << false;
        // The reverse case: nothing in the name tells, so the first bytes must.
        QTest::newRow("a Windows program without its extension")
            << "velmora-update" << QByteArray("MZ\x90") << false;
    }

    void onlyThisSystemsInstallersReachTheDesktop()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, start);
        QFETCH(bool, handed);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(start + QByteArray(100, '\0')), start.size() + 100);
        // Closing flushes the buffered bytes, so the launcher finds them on disk.
        file.close();

        // Declared before the launcher that is given a reference to it, so it is destroyed after
        // it.
        RecordingDesktop desktop;
        const std::unique_ptr<InstallerLauncher> launcher = makeInstallerLauncher(desktop);
        QVERIFY(!launcher->replacesProgram());
        const InstallerLauncher::Outcome outcome = QCoro::waitFor(launcher->launch(path));
        QCOMPARE(outcome, handed ? InstallerLauncher::Outcome::handedToDesktop
                                 : InstallerLauncher::Outcome::notForThisSystem);
        QCOMPARE(desktop.opened, handed ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{});
    }
};

QTEST_GUILESS_MAIN(InstallerLauncherTest)
#include "test_installer_launcher.moc"
