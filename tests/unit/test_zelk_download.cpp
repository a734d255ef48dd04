/*
 * Runs the updater's installer download against a local HTTPS simulator and checks the stored
 * file, the user's message, the requests the server saw and the back-off waits. Most tests shape
 * the simulator's installer or plant a fault, build the update data with infoFor(), and then call
 * download(), which blocks on the coroutine run() and turns its result or exception into an
 * Outcome. Progress, waits and status texts are collected in members that each download() clears
 * first. The simulator lives for the whole run, while init() gives each test and data row a fresh
 * folder and updater.
 */
#include "core/app_config.h"
#include "fixed_app_version.h"
#include "platform/known_folders.h"
#include "services/update_download.h"
#include "services/zelk_updater.h"
#include "update_fixture.h"

#include "sim/platform_simulator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Stands in for the back-off sleep: the task is complete as soon as it is called, so retries
// follow each other without real delay. The co_return is what makes this a coroutine although it
// awaits nothing.
QCoro::Task<> noWait()
{
    co_return;
}

// What a download ended with: the installer's path, or the message it failed with.
struct Outcome
{
    QString file;
    QString error;
};

// The name an installer is stored under when the last part of its address cannot be used as a file
// name. It has no extension, and it is a fixed text, so nothing of the refused name survives in
// it.
const QString kFallback = QStringLiteral("velmora-update");

} // namespace

// The installer download against the simulator's downloads over HTTPS: resuming, faults,
// verification and where the file lands.
class ZelkDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The simulator has to be started before the next step, which needs the path of its
        // certificate authority. Without that trust the HTTPS requests of the updater would fail
        // on the certificate.
        QVERIFY2(m_sim.start(m_simDir.path()), qPrintable(m_sim.errorString()));
        QVERIFY(trustDevelopmentAuthority(m_sim.caCertificatePath()));
    }

    void init()
    {
        m_sim.reset();
        m_sim.clearFaults();
        // Replacing the pointer deletes the previous test's folder with its contents, so no
        // partial or finished installer carries over into the next row. The "temp" folder inside
        // is not created here; the updater has to do that itself.
        m_data = std::make_unique<QTemporaryDir>();
        m_folders.folder = m_data->filePath(QStringLiteral("temp"));
        // The updater gets pointers to m_version and m_folders, not values, so both must outlive
        // it. This also lets a test change m_folders.folder after this point, as fileErrors()
        // does.
        m_updater = std::make_unique<ZelkUpdater>(ZelkUpdater::Services{
            QStringLiteral("127.0.0.1:%1").arg(m_sim.port()), &m_version, &m_folders});
        m_waits.clear();
        m_statuses.clear();
        m_progress.clear();
        // Each requested wait is recorded before the limit is checked, so the 31st wait of one
        // download throws. The real retry limit gives up far earlier: interruptions() expects six
        // waits.
        m_updater->setWait([this](std::chrono::milliseconds duration) {
            m_waits.append(duration);
            // An endless download fails the test instead of hanging it.
            if (m_waits.size() > 30)
                throw std::runtime_error("the download does not end");
            return noWait();
        });
    }

    void installerNames_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        // The segment is put into the address as written, so the percent escapes in the rows reach
        // QUrl still encoded and the function under test has to cope with the decoded character.
        const auto row = [](const char *title, const char *segment, const QString &name) {
            QTest::newRow(title) << QStringLiteral("https://h/downloads/") + QLatin1String(segment)
                                 << name;
        };
        row("escaped blank", "velmora-setup%202.1.0.exe",
            QStringLiteral("velmora-setup 2.1.0.exe"));
        row("plain", "setup.exe", QStringLiteral("setup.exe"));
        // Reserved device names count only as a whole: CONSOLE merely begins with CON, and the
        // port numbers end at 9, so com10 is an ordinary name.
        row("not a device", "CONSOLE.exe", QStringLiteral("CONSOLE.exe"));
        row("port ten is no device", "com10.exe", QStringLiteral("com10.exe"));
        row("no segment", "", kFallback);
        row("dot", "%2E", kFallback);
        row("dot dot", "%2E%2E", kFallback);
        row("backslash", "a%5Cb.exe", kFallback);
        row("slash", "a%2Fb.exe", kFallback);
        row("colon", "c%3Asetup.exe", kFallback);
        row("less than", "a%3Cb.exe", kFallback);
        row("greater than", "a%3Eb.exe", kFallback);
        row("quote", "a%22b.exe", kFallback);
        row("bar", "a%7Cb.exe", kFallback);
        row("question mark", "a%3Fb.exe", kFallback);
        row("star", "a*b.exe", kFallback);
        // The decoded name holds a NUL character in the middle. Code that treats it as a C string
        // would see "setup.exe" and lose the rest, so the whole name is refused rather than cut.
        row("NUL character", "setup.exe%00.txt", kFallback);
        row("control character", "set%01up.exe", kFallback);
        row("delete character", "set%7Fup.exe", kFallback);
        row("trailing dot", "setup.exe.", kFallback);
        row("trailing blank", "setup.exe%20", kFallback);
        // From here on the names are Windows devices, which stay reserved in any letter case and
        // with any extension: "con.exe" still means the console.
        row("NUL device", "NUL", kFallback);
        row("console with extension", "con.exe", kFallback);
        row("printer", "Prn.msi", kFallback);
        row("aux", "aux", kFallback);
        row("first port", "COM1", kFallback);
        row("ninth port", "com9.exe", kFallback);
        row("printer port", "lpt1.exe", kFallback);
        // The escape %C2%B9 is the UTF-8 form of the superscript one, which Windows accepts as a
        // port digit just like a plain 1.
        row("superscript port", "COM%C2%B9.exe", kFallback);
        // The part before the extension is "NUL" plus a blank. Windows drops such blanks, so the
        // comparison with the device names must do so too.
        row("device before blanks", "NUL%20.exe", kFallback);
    }

    void installerNames()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        // Tested as a plain function, without the simulator. theEdgeCases() repeats some of these
        // names through a whole download, to show that the stored file really gets the checked
        // name.
        QCOMPARE(safeInstallerName(QUrl(address)), name);
    }

    void theEdgeCases_data()
    {
        QTest::addColumn<QString>("name");       // the installer's name on the server
        QTest::addColumn<qint64>("partial");     // bytes left from before; -1 for none
        QTest::addColumn<bool>("junk");          // they are not the installer's
        QTest::addColumn<QByteArray>("fault");   // a download fault, as the control takes it
        QTest::addColumn<QString>("digest");     // "lower", "upper" or "none"
        QTest::addColumn<QString>("stored");     // the installer's file name, or empty
        QTest::addColumn<QString>("error");      // the user's message, or empty
        QTest::addColumn<QStringList>("ranges"); // Range of each request, "" when none
        QTest::addColumn<double>("firstProgress");

        const QString standard = QStringLiteral("velmora-setup 2.1.0.exe");
        const qint64 size = sim::InstallerOptions::kDefaultSize;
        // A list with one empty string stands for one request without a Range header. It differs
        // from an empty list, which means that the server was not asked at all.
        const QStringList whole{QString()};
        const QStringList from400{QStringLiteral("bytes=400-")};
        const QString mismatch = QStringLiteral(
            "Fișierul descărcat nu corespunde (amprentă diferită). Încearcă din nou.");
        QTest::newRow("escaped blank in the name")
            << standard << qint64(-1) << false << QByteArray() << "lower" << standard << QString()
            << whole << 0.0;
        QTest::newRow("slash in the name") << "dir/setup.exe" << qint64(-1) << false << QByteArray()
                                           << "lower" << kFallback << QString() << whole << 0.0;
        QTest::newRow("backslash in the name")
            << "dir\\setup.exe" << qint64(-1) << false << QByteArray() << "lower" << kFallback
            << QString() << whole << 0.0;
        QTest::newRow("colon in the name") << "C:setup.exe" << qint64(-1) << false << QByteArray()
                                           << "lower" << kFallback << QString() << whole << 0.0;
        QTest::newRow("device name") << "con.exe" << qint64(-1) << false << QByteArray() << "lower"
                                     << kFallback << QString() << whole << 0.0;
        QTest::newRow("trailing dot") << "setup.exe." << qint64(-1) << false << QByteArray()
                                      << "lower" << kFallback << QString() << whole << 0.0;
        QTest::newRow("resume from 400 bytes")
            << standard << qint64(400) << false << QByteArray() << "lower" << standard << QString()
            << from400 << 400.0 / size;
        // The server answers the range request with the whole file. The 400 bytes on disk must
        // then be overwritten, not appended to, so the first progress is 0 although the request
        // asked for "bytes=400-".
        QTest::newRow("a server that ignores the range rewrites")
            << standard << qint64(400) << false << QByteArray(R"({"kind":"ignore-range"})")
            << "lower" << standard << QString() << from400 << 0.0;
        QTest::newRow("a partial larger than expected goes")
            << standard << size + 100 << false << QByteArray() << "lower" << standard << QString()
            << whole << 0.0;
        // All bytes are already there, so no request is made and the file goes straight to the
        // digest check. The -1 leaves the first progress unchecked.
        QTest::newRow("a partial of the exact size asks nothing")
            << standard << size << false << QByteArray() << "lower" << standard << QString()
            << QStringList() << -1.0;
        // The size fits but the content is all "x". As nothing is downloaded in this case, the
        // digest is the one thing that keeps a wrong file from being handed out as the installer.
        QTest::newRow("a stale partial of the exact size is refused")
            << standard << size << true << QByteArray() << "lower" << QString() << mismatch
            << QStringList() << -1.0;
        // The refused range is given up and the file is asked for again without one. Two entries
        // are expected in the list: the range first, then the empty string of the plain request.
        QTest::newRow("416 restarts from 0")
            << standard << qint64(400) << false << QByteArray(R"({"kind":"status","status":416})")
            << "lower" << standard << QString()
            << QStringList{QStringLiteral("bytes=400-"), QString()} << 0.0;
        QTest::newRow("404 ends at once")
            << standard << qint64(-1) << false << QByteArray(R"({"kind":"status","status":404})")
            << "lower" << QString() << "Serverul a răspuns 404. Încearcă mai târziu." << whole
            << -1.0;
        QTest::newRow("upper-case digest") << standard << qint64(-1) << false << QByteArray()
                                           << "upper" << standard << QString() << whole << 0.0;
        // A missing digest counts as a mismatch, not as permission to skip the check. The refusal
        // comes after the transfer, which is why one whole request is still expected.
        QTest::newRow("no digest is refused") << standard << qint64(-1) << false << QByteArray()
                                              << "none" << QString() << mismatch << whole << -1.0;
    }

    void theEdgeCases()
    {
        QFETCH(QString, name);
        QFETCH(qint64, partial);
        QFETCH(bool, junk);
        QFETCH(QByteArray, fault);
        QFETCH(QString, digest);
        QFETCH(QString, stored);
        QFETCH(QString, error);
        QFETCH(QStringList, ranges);
        QFETCH(double, firstProgress);

        sim::InstallerOptions options;
        options.name = name;
        // The options go in first and the installer is read back afterwards, because its content
        // and digest belong to the options in force.
        m_sim.updates().setInstaller(options);
        const sim::Installer installer = m_sim.updates().installer();
        ZelkUpdateInfo info = infoFor(installer);
        if (digest == QLatin1String("upper"))
            info.sha256 = info.sha256->toUpper();
        if (digest == QLatin1String("none"))
            info.sha256.reset();
        if (!fault.isEmpty())
            setFault(fault);
        // Another version's partial download, which a new download clears away.
        const QString folder = m_updater->dir();
        // Planted in every row, so the comparisons of the folder's files below also prove that it
        // was removed, on success and on failure alike.
        writeFile(QDir(folder).filePath(QStringLiteral("velmora-setup 2.0.9.exe.part")), "old");
        if (partial >= 0) {
            QByteArray bytes = installer.content.left(partial);
            if (junk)
                bytes.fill('x');
            // Pads a partial that is longer than the installer. For size + 100, left() yields the
            // whole content and 100 bytes of "x" are added; for 400 or the exact size the
            // difference is 0 and nothing is appended.
            bytes.append(QByteArray(partial - bytes.size(), 'x'));
            writeFile(m_updater->partialFile(info), bytes);
        }

        const Outcome outcome = download(info);
        QCOMPARE(outcome.error, error);
        QCOMPARE(requestedRanges(), ranges);
        const QStringList left = QDir(folder).entryList(QDir::Files);
        // A failed download may leave its own partial file or an empty folder, but no file under a
        // finished name. Progress must not have reached 1 either, as that would show the user a
        // completed download.
        if (stored.isEmpty()) {
            QVERIFY(outcome.file.isEmpty());
            QVERIFY2(left.isEmpty() ||
                         left == QStringList{QFileInfo(m_updater->partialFile(info)).fileName()},
                     qPrintable(left.join(u',')));
            for (const double share : std::as_const(m_progress))
                QVERIFY(share < 1);
            return;
        }
        QCOMPARE(outcome.file, QDir(folder).filePath(stored));
        // One entry in the folder means that the partial file was renamed, not copied, and that
        // the older version's partial is gone.
        QCOMPARE(left, QStringList{stored});
        QCOMPARE(readFile(outcome.file), installer.content);
        QVERIFY(!m_progress.isEmpty());
        QCOMPARE(m_progress.constLast(), 1.0);
        // The value 1 is reported once, as the last step. A full transfer that still awaits its
        // digest check must therefore stay below 1.
        for (qsizetype index = 0; index + 1 < m_progress.size(); ++index)
            QVERIFY2(m_progress.at(index) < 1, qPrintable(QString::number(m_progress.at(index))));
        // qFuzzyCompare() compares relative to the size of its arguments and is useless near 0, so
        // both sides are shifted by 1. For the resumed row the expected share is 400 divided by
        // the size.
        if (firstProgress >= 0)
            QVERIFY(qFuzzyCompare(1 + m_progress.constFirst(), 1 + firstProgress));
    }

    // Cut at random points, each download resumes to the very file the server has.
    void aCutAnywhereResumesToTheSameFile()
    {
        const sim::Installer installer = m_sim.updates().installer();
        const ZelkUpdateInfo info = infoFor(installer);
        // The fixed seed gives the same 50 cut points on each run, so a failure can be repeated.
        // The upper bound is exclusive: a cut leaves at least one byte sent and at least one
        // missing.
        QRandomGenerator random(17);
        for (int run = 0; run < 50; ++run) {
            const qint64 cut = random.bounded(1, int(installer.content.size()));
            setFault(QStringLiteral(R"({"kind":"cut","bytes":%1})").arg(cut).toUtf8());
            const Outcome outcome = download(info);
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
            const QByteArray onDisk = readFile(outcome.file);
            QCOMPARE(QCryptographicHash::hash(onDisk, QCryptographicHash::Sha256).toHex(),
                     installer.sha256);
            QCOMPARE(onDisk, installer.content);
        }
        // Each run resumed at least once, from a range.
        const QList<sim::DownloadRecord> records = m_sim.updates().downloads();
        // The records add up over all runs: 50 first requests and 50 resumed ones. A run that took
        // the finished file of the run before instead of downloading would make the total fall
        // short.
        QVERIFY(records.size() >= 100);
        QCOMPARE(
            std::count_if(records.cbegin(), records.cend(),
                          [](const sim::DownloadRecord &record) { return record.status == 206; }),
            50);
    }

    void resumeAfterACut_data()
    {
        QTest::addColumn<bool>("changed");    // the file changes on the server meanwhile
        QTest::addColumn<bool>("validators"); // the server sends ETag and Last-Modified
        QTest::addColumn<int>("status");      // of the resumed request
        QTest::newRow("unchanged") << false << true << 206;
        QTest::newRow("changed: restarted from 0") << true << true << 200;
        QTest::newRow("no validators: resumed as asked") << false << false << 206;
    }

    void resumeAfterACut()
    {
        QFETCH(bool, changed);
        QFETCH(bool, validators);
        QFETCH(int, status);
        // Both installers are built to learn their content and digests. Seed 1 comes last because
        // the installer set last is the one served; seed 2 returns through the "replace" fault.
        // The two differ in nothing but the seed.
        sim::InstallerOptions options;
        options.seed = 2;
        m_sim.updates().setInstaller(options);
        const sim::Installer second = m_sim.updates().installer();
        options.seed = 1;
        m_sim.updates().setInstaller(options);
        const sim::Installer first = m_sim.updates().installer();
        const sim::Installer &served = changed ? second : first;
        ZelkUpdateInfo info = infoFor(first);
        // The digest belongs to the file that should be on disk at the end. In the changed row
        // that is the second installer, so a mix of the first one's opening bytes and the second
        // one's rest would be refused.
        info.sha256 = QString::fromLatin1(served.sha256);

        setFault(R"({"kind":"cut","bytes":100000})");
        // The swap happens after one download, thus between the cut request and the resumed one.
        // "no-validators" runs for two requests, so that neither of them offers an ETag or a date.
        if (changed)
            setFault(R"({"kind":"replace","seed":2,"after":1})");
        if (!validators)
            setFault(R"({"kind":"no-validators","times":2})");
        const Outcome outcome = download(info);
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        QCOMPARE(readFile(outcome.file), served.content);

        const QList<sim::DownloadRecord> records = m_sim.updates().downloads();
        QCOMPARE(records.size(), 2);
        QVERIFY(records.at(1).range.startsWith("bytes="));
        // If-Range carries the tag of the bytes already on disk, which is the first installer's
        // even when the server has changed. A tag that still matches brings 206 and the rest;
        // another one brings 200 and the whole file. Without a validator the header is left out.
        QCOMPARE(records.at(1).ifRange, validators ? first.etag : QByteArray());
        QCOMPARE(records.at(1).status, status);
    }

    void interruptions_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("headDelay"); // the answer's head comes late once
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<int>>("waits"); // back-off, in seconds
        QTest::newRow("a stall mid-body") << QByteArray(R"({"kind":"stall","bytes":50000})")
                                          << false << QString() << QList<int>{2};
        // The fault itself is set in the test, not through this column: the head is held back for
        // 3 seconds against a limit of 1, once, so the second attempt succeeds after a single
        // wait.
        QTest::newRow("a late head") << QByteArray() << true << QString() << QList<int>{2};
        // Seven attempts have six waits between them, growing by 2 seconds up to a ceiling of 10.
        // The fault is repeated 20 times so that it cannot run out before the updater gives up.
        QTest::newRow("seven fruitless attempts")
            << QByteArray(R"({"kind":"stall","bytes":0,"times":20})") << false
            << QStringLiteral("Conexiunea s-a întrerupt de mai multe ori. Verifică internetul și "
                              "apasă „Încearcă din nou” — descărcarea continuă de unde a rămas.")
            << QList<int>{2, 4, 6, 8, 10, 10};
    }

    void interruptions()
    {
        QFETCH(QByteArray, fault);
        QFETCH(bool, headDelay);
        QFETCH(QString, error);
        QFETCH(QList<int>, waits);
        // Short, yet far above a loopback transfer's gaps, also in a sanitizer build.
        m_updater->setChunkTimeout(1s);
        m_updater->setHeadTimeout(1s);
        if (!fault.isEmpty())
            setFault(fault);
        const sim::Installer installer = m_sim.updates().installer();
        if (headDelay) {
            sim::Fault late;
            late.delayMs = 3000;
            late.times = 1;
            // Faults set this way belong to a path, so the installer's name is needed. Unlike the
            // download faults from setFault(), this one delays the whole answer, including its
            // head.
            m_sim.setFault(QStringLiteral("/downloads/") + installer.options.name, late);
        }
        const Outcome outcome = download(infoFor(installer));
        QCOMPARE(outcome.error, error);
        QList<int> seconds;
        for (const std::chrono::milliseconds wait : std::as_const(m_waits))
            seconds.append(int(std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
        // These are the durations the updater asked for, not time that passed, since noWait()
        // returns at once. One status text is expected for each of them.
        QCOMPARE(seconds, waits);
        QCOMPARE(m_statuses,
                 QStringList(waits.size(), QStringLiteral("Conexiunea s-a întrerupt — reiau de "
                                                          "unde a rămas…")));
        if (error.isEmpty())
            QCOMPARE(readFile(outcome.file), installer.content);
    }

    // Announced larger than it is, the file can never be complete: the download must still end.
    void aSizeLargerThanTheFileEnds()
    {
        const sim::Installer installer = m_sim.updates().installer();
        ZelkUpdateInfo info = infoFor(installer);
        // The server has no bytes for the last 1000, so each further attempt gains nothing. The
        // retry limit has to end this, and the share stays below 1 because it is measured against
        // the announced size.
        info.fileSize = installer.content.size() + 1000;
        const Outcome outcome = download(info);
        QCOMPARE(outcome.error, ZelkUpdater::kTooManyInterruptions);
        QCOMPARE(m_waits.size(), ZelkUpdater::kMaxRetries);
        for (const double share : std::as_const(m_progress))
            QVERIFY(share < 1);
    }

    // One download per updater: a second one of the same update ends the first, which then
    // never writes, retries or renames again.
    void aSecondDownloadEndsTheFirst()
    {
        m_updater->setChunkTimeout(1s);
        const sim::Installer installer = m_sim.updates().installer();
        const ZelkUpdateInfo info = infoFor(installer);
        setFault(R"({"kind":"stall","bytes":100000})");
        Outcome first;
        bool firstEnded = false;
        // A coroutine lambda reaches its captures through the lambda object, not through its own
        // frame. It is therefore kept in a named variable that lives on while the task is
        // suspended.
        auto watchFirst = [&]() -> QCoro::Task<> {
            first = co_await run(info);
            firstEnded = true;
        };
        // The task starts at once and runs until its first suspension. The returned object is
        // dropped on purpose, and the event loop turned by the checks below carries the coroutine
        // on.
        watchFirst();
        // At 100000 bytes the first download has written all it will get and is stalled, still
        // holding the partial file. The second one has to start inside the 1 second chunk limit,
        // before the first would retry.
        QTRY_COMPARE(QFileInfo(m_updater->partialFile(info)).size(), 100000);

        const Outcome second = download(info);
        QVERIFY2(second.error.isEmpty(), qPrintable(second.error));
        QCOMPARE(readFile(second.file), installer.content);
        QTRY_VERIFY(firstEnded);
        QVERIFY(first.file.isEmpty());
        QVERIFY(!first.error.isEmpty());
        // Long enough for the first one's chunk limit and back-off, were it still running.
        QTest::qWait(1500);
        // One request for each download. A third would mean that the first had come back to life,
        // and a changed file or an extra name in the folder would show that it had written or
        // renamed.
        QCOMPARE(m_sim.updates().downloads().size(), 2);
        QCOMPARE(readFile(second.file), installer.content);
        QCOMPARE(QDir(m_updater->dir()).entryList(QDir::Files),
                 QStringList{installer.options.name});
    }

    // The partial file is locked while a download writes it: another download (another
    // instance's) leaves it alone.
    void aPartialFileInUseIsLeftAlone()
    {
        const ZelkUpdateInfo info = infoFor(m_sim.updates().installer());
        writeFile(m_updater->partialFile(info), "theirs");
        QFile theirs(m_updater->partialFile(info));
        QVERIFY(theirs.open(QIODevice::ReadWrite));
        // A flock() lock belongs to the open file, not to the process. The lock taken through this
        // separate QFile therefore blocks the updater's own opening of the same path, just as
        // another instance would. It lasts while "theirs" stays open.
        QCOMPARE(::flock(theirs.handle(), LOCK_EX | LOCK_NB), 0);
        const Outcome outcome = download(info);
        QCOMPARE(outcome.error, ZelkUpdater::kAlreadyDownloading);
        // The lock is tried before the server is asked, so a refused download costs no request and
        // the content stays as it was.
        QVERIFY(m_sim.updates().downloads().isEmpty());
        QCOMPARE(readFile(m_updater->partialFile(info)), QByteArray("theirs"));
    }

    // A file that cannot be written is no network break: no retry, and its own text. A full
    // disk also gets its room back.
    void fileErrors_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("partialKept");
        QTest::newRow("file too large") << "size limit" << ZelkUpdater::kFileError << true;
        QTest::newRow("disk full") << "full disk" << ZelkUpdater::kDiskFull << false;
    }

    void fileErrors()
    {
        QFETCH(QString, cause);
        QFETCH(QString, error);
        QFETCH(bool, partialKept);
        constexpr rlim_t kLimit = 100000;
        struct rlimit before = {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        // The limit holds for the whole process and would spoil the tests that follow, so it is
        // put back on each way out, including a failed check or a skip. Both guards are set up
        // before anything is changed.
        const auto restoreLimit = qScopeGuard([&before] { ::setrlimit(RLIMIT_FSIZE, &before); });
        const QString mountPoint = m_data->filePath(QStringLiteral("small"));
        // MNT_DETACH takes the mount away even while a file on it is still open. In the "size
        // limit" row nothing is mounted there, and the call's failure is ignored.
        const auto unmount = qScopeGuard(
            [&mountPoint] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });
        if (cause == QLatin1String("size limit")) {
            // Past the limit a write fails with EFBIG instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = before;
            // The soft limit alone is lowered. Were the hard limit lowered too, a process without
            // root rights could not raise it again and the guard above would fail.
            limit.rlim_cur = kLimit;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        } else {
            QVERIFY(QDir().mkpath(mountPoint));
            if (::mount("velmora-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0,
                        "size=64k") != 0)
                QSKIP("no small file system can be mounted here (needs root)");
            // The updater was built before this, but asks m_folders through its pointer, so the
            // download goes to the small file system of 64 KiB, which is less than the installer
            // needs.
            m_folders.folder = mountPoint;
        }
        const sim::Installer installer = m_sim.updates().installer();
        const ZelkUpdateInfo info = infoFor(installer);
        const Outcome outcome = download(info);
        QCOMPARE(outcome.error, error);
        // A write error treated as a broken connection would show up here as a recorded wait and
        // as a second request.
        QVERIFY(m_waits.isEmpty());
        QCOMPARE(m_sim.updates().downloads().size(), 1);
        const QFileInfo partial(m_updater->partialFile(info));
        QCOMPARE(partial.exists(), partialKept);
        // The write stopped exactly at the limit, so the partial holds the first 100000 bytes
        // unharmed and can be resumed later.
        if (partialKept)
            QCOMPARE(readFile(partial.filePath()), installer.content.left(qsizetype(kLimit)));
    }

    // Start-up cleaning removes finished installers and keeps partial downloads.
    void cleanupSparesPartialFiles()
    {
        const QString folder = m_updater->dir();
        // The name ends in the numeric user id, which keeps users apart in a shared temporary
        // folder. dir() also creates the folder, so the files below can be written right away.
        QCOMPARE(folder,
                 QDir(m_folders.folder).filePath(QStringLiteral("zelk_update-%1").arg(::getuid())));
        writeFile(QDir(folder).filePath(QStringLiteral("velmora-setup 2.0.9.exe")), "done");
        writeFile(QDir(folder).filePath(QStringLiteral(".hidden.exe")), "done");
        writeFile(QDir(folder).filePath(QStringLiteral("velmora-setup 2.1.0.exe.part")), "half");
        // A subfolder must survive the cleaning too. The hidden file above must not, which is why
        // the listing asks for hidden entries.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("kept")));
        m_updater->cleanup();
        QCOMPARE(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                   QDir::Name),
            (QStringList{QStringLiteral("kept"), QStringLiteral("velmora-setup 2.1.0.exe.part")}));
    }

    // The temporary folder is every user's: the update folder is this user's alone, and one that
    // is a planted link or someone else's is never used (nor written through).
    void theFolderIsThisUsersAlone_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("nothing there") << QString();
        QTest::newRow("an open folder of ours") << QStringLiteral("open");
        QTest::newRow("a link to elsewhere") << QStringLiteral("link");
        QTest::newRow("another user's folder") << QStringLiteral("foreign");
    }

    void theFolderIsThisUsersAlone()
    {
        QFETCH(QString, planted);
        const QString path =
            QDir(m_folders.folder).filePath(QStringLiteral("zelk_update-%1").arg(::getuid()));
        QTemporaryDir elsewhere;
        // The parent must exist before something can be planted in it, as dir() has not run yet at
        // this point.
        QVERIFY(QDir().mkpath(m_folders.folder));
        if (planted == QLatin1String("open")) {
            QVERIFY(QDir().mkdir(path));
            QVERIFY(QFile::setPermissions(path, QFile::Permissions(0x7777)));
        } else if (planted == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere.path(), path));
        } else if (planted == QLatin1String("foreign")) {
            QVERIFY(QDir().mkdir(path));
            if (::getuid() != 0)
                QSKIP("only root can give a folder to another user here");
            // This runs as root, whose id is 0, so any other id makes the folder a foreign one.
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 4242, 4242), 0);
        }
        const bool usable = planted.isEmpty() || planted == QLatin1String("open");
        QString folder;
        // dir() reports an unusable folder by throwing. The text then stays empty, which the next
        // check reads as "refused".
        try {
            folder = m_updater->dir();
        } catch (const std::exception &) {
        }
        QCOMPARE(folder.isEmpty(), !usable);
        if (usable) {
            QCOMPARE(folder, path);
            // The mask covers the group's and the others' rights. The planted "open" folder
            // started with all of them, so dir() must tighten a folder it finds, not just create
            // new ones properly.
            QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFile::Permissions());
            return;
        }
        // A download refuses to start there and writes nothing through the link.
        const Outcome outcome = download(infoFor(m_sim.updates().installer()));
        QVERIFY(outcome.file.isEmpty());
        QVERIFY(!outcome.error.isEmpty());
        QVERIFY(
            QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

private:
    ZelkUpdateInfo infoFor(const sim::Installer &installer) const
    {
        return test::updateFor(m_sim, installer);
    }

    // A failed check in this helper marks the test as failed but returns from the helper alone, so
    // the calling test still runs on.
    void setFault(const QByteArray &json)
    {
        const QString error = test::setDownloadFault(m_sim, json);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Exceptions are caught inside a coroutine: waiting on a task that throws never returns.
    QCoro::Task<Outcome> run(ZelkUpdateInfo info)
    {
        Outcome outcome;
        try {
            const ZelkUpdater::VerifiedInstaller installer = co_await m_updater->download(
                info, [this](double share) { m_progress.append(share); },
                [this](const QString &text) { m_statuses.append(text); });
            outcome.file = installer.path();
        } catch (const ZelkUpdater::PermanentError &error) {
            outcome.error = error.message();
        } catch (const std::exception &error) {
            outcome.error = QStringLiteral("other error: ") + QString::fromUtf8(error.what());
        }
        co_return outcome;
    }

    // Clearing the lists first ties the later checks to this one download. waitFor() turns the
    // event loop until the task ends, which lets the network and timers go on meanwhile.
    Outcome download(const ZelkUpdateInfo &info)
    {
        m_progress.clear();
        m_waits.clear();
        m_statuses.clear();
        return QCoro::waitFor(run(info));
    }

    QStringList requestedRanges() const
    {
        QStringList ranges;
        for (const sim::DownloadRecord &record : m_sim.updates().downloads())
            ranges.append(QString::fromLatin1(record.range));
        return ranges;
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        // The file is closed, and so flushed, when the function returns. A download started
        // afterwards sees all the bytes.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // A file that cannot be opened reads as empty, so a missing file shows up as a failed
    // comparison in the caller.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order: the updater goes before the version and folders it
    // points to, and the simulator before the folder it was started in.
    QTemporaryDir m_simDir;
    sim::PlatformSimulator m_sim;
    test::FixedAppVersion m_version;
    test::TemporaryKnownFolders m_folders;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<ZelkUpdater> m_updater;
    QList<std::chrono::milliseconds> m_waits;
    QStringList m_statuses;
    QList<double> m_progress;
};

QTEST_GUILESS_MAIN(ZelkDownloadTest)
#include "test_zelk_download.moc"
