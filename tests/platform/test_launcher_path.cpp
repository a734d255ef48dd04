/*
 * Lays out a program and, in most rows, a symbolic link to it in a temporary root, then asks
 * launcherPath which of the two paths to use. Each row changes one condition: where the link
 * leads, whether it exists, or the program's folder or name. The link is the answer only when all
 * of them fit; otherwise the path that was passed in comes back unchanged.
 */
#include "platform/host_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

// The start-with-OS entry names the package's link in /usr/bin when the program runs from the
// package's private folder, and the program itself everywhere else: laid out with real files.
class LauncherPathTest : public QObject
{
    Q_OBJECT

private slots:
    void theLinkOnlyWhenItLeadsToThisProgram_data()
    {
        QTest::addColumn<QString>("program");
        // The link at usr/bin/velmora and where it points; none when empty.
        QTest::addColumn<QString>("linkTarget");
        QTest::addColumn<bool>("answersTheLink");

        const QString packaged = QStringLiteral("usr/lib/velmora/vel_mora");
        // A relative target counts from the link's own folder: usr/bin with
        // ../lib/velmora/vel_mora gives usr/lib/velmora/vel_mora.
        QTest::newRow("as the package lays it out")
            << packaged << QStringLiteral("../lib/velmora/vel_mora") << true;
        // The temporary root is not known while the rows are built, so the test body puts it in
        // place of <root>.
        QTest::newRow("an absolute link")
            << packaged << QStringLiteral("<root>/") + packaged << true;
        QTest::newRow("no link") << packaged << QString() << false;
        // The other program exists as a real file, so this link is refused for where it leads, not
        // for being broken.
        QTest::newRow("a link to another program")
            << packaged << QStringLiteral("../lib/other/vel_mora") << false;
        QTest::newRow("a link that leads nowhere")
            << packaged << QStringLiteral("../lib/velmora/gone") << false;
        // Here the link does lead to the program, yet the program's folder is not the package's,
        // so the link is not used.
        QTest::newRow("a build folder") << QStringLiteral("build/host/vel_mora")
                                        << QStringLiteral("../../build/host/vel_mora") << false;
        QTest::newRow("another private folder") << QStringLiteral("usr/lib/other/vel_mora")
                                                << QStringLiteral("../lib/other/vel_mora") << false;
        QTest::newRow("another name in the folder")
            << QStringLiteral("usr/lib/velmora/helper") << QStringLiteral("../lib/velmora/helper")
            << false;
    }

    void theLinkOnlyWhenItLeadsToThisProgram()
    {
        QFETCH(QString, program);
        QFETCH(QString, linkTarget);
        QFETCH(bool, answersTheLink);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString programPath = root.filePath(program);
        QVERIFY(QDir().mkpath(QFileInfo(programPath).absolutePath()));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("usr/bin"))));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("usr/lib/other"))));
        // One row names the same file twice; opening it again only empties a file that is already
        // empty.
        for (const QString &file :
             {programPath, root.filePath(QStringLiteral("usr/lib/other/vel_mora"))}) {
            QFile made(file);
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        const QString link = root.filePath(QStringLiteral("usr/bin/velmora"));
        if (!linkTarget.isEmpty()) {
            linkTarget.replace(QStringLiteral("<root>"), root.path());
            QVERIFY(QFile::link(linkTarget, link));
        }

        // The expected answer is the link's own path, not the path it resolves to.
        QCOMPARE(launcherPath(programPath), answersTheLink ? link : programPath);
    }
};

QTEST_GUILESS_MAIN(LauncherPathTest)
#include "test_launcher_path.moc"
