/*
 * Drives the update dialog with simulated mouse clicks and key presses while a real updater
 * downloads from a simulator on 127.0.0.1. init() builds a fresh updater around three test
 * doubles: a launcher that records instead of installing, a back-off that a test releases by hand,
 * and a callback that counts in m_ended instead of quitting. A typical test gets an offer from
 * infoFor(), shows it with open(), presses the main button and then polls the visible texts, the
 * launcher's record and m_ended. Tests that need trouble call setFault() before the press.
 * theTexts() is the exception: it checks UpdateOffer alone, with neither dialog nor download.
 */
#include "core/app_config.h"
#include "fixed_app_version.h"
#include "kit/navigator_key.h"
#include "kit/screen_stack.h"
#include "kit/text_block.h"
#include "platform/installer_launcher.h"
#include "platform/known_folders.h"
#include "screen_fixture.h"
#include "screens/update_dialog.h"
#include "screens/update_on_start.h"
#include "services/update_offer.h"
#include "services/zelk_updater.h"
#include "theme/brand.h"
#include "update_fixture.h"

#include "sim/platform_simulator.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Stands in for the Windows start of the installer and for the desktop's file handler.
class RecordingLauncher final : public InstallerLauncher
{
public:
    // What a launch reports once it has succeeded. The default is the outcome after which the
    // updater calls the end callback; the desktop tests set another and expect m_ended to stay 0.
    Outcome outcome = Outcome::programMustEnd;
    bool replaces = true; // as on Windows
    bool fails = false;   // as an installer that cannot be started
    // Paths in the order of the launches. A launch that throws adds none, so an empty list means
    // that no installer was started successfully.
    QStringList started;
    QByteArray content; // of the last file started, read at its start

    bool replacesProgram() const override { return replaces; }

    // The co_return makes this whole body a coroutine, so the exception is kept in the task and
    // reaches whoever awaits it, as a failed start would, instead of leaving the call itself.
    QCoro::Task<Outcome> launch(QString installer) override
    {
        if (fails)
            throw std::runtime_error("the installer cannot be started");
        started.append(installer);
        // Read right here because the test wants the bytes as they were at the moment of the
        // start, whatever becomes of the file later.
        QFile file(installer);
        content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        co_return outcome;
    }
};

// A back-off that lasts until the test lets it go, or ends its download when abandoned.
class HeldWait : public QObject
{
    Q_OBJECT

public:
    // Coroutines suspended in wait() at the moment. Tests poll for 1 to know that the download has
    // really reached its back-off.
    int waiting = 0;
    bool abandoned = false;
    void release() { emit released(); }

    // Suspends until the next released() signal. The signal isn't remembered: a release() with
    // nobody waiting has no effect on a later wait, so a test must see waiting at 1 before it
    // releases.
    QCoro::Task<> wait()
    {
        ++waiting;
        co_await qCoro(this, &HeldWait::released);
        // Counted down before the possible throw, so that an abandoned wait also leaves 0 for the
        // next test.
        --waiting;
        if (abandoned)
            throw std::runtime_error("the test is over");
    }

signals:
    void released();
};

// The calls that a row of theTexts_data() makes on an offer, in the order listed; theTexts() maps
// each value to one call.
enum class Step
{
    start,
    progress,
    status,
    fail,
    install,
};

} // namespace

// The update dialog on a real screen stack: its texts, and the download from the simulator over
// HTTPS through to the installer's start.
class UpdateDialogTest : public QObject, private test::ScreenFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startSimulator());
        Brand::apply(Brand::theme());
    }

    // No client: the updater asks the simulator without a session.
    void init()
    {
        m_sim.reset();
        m_data = std::make_unique<QTemporaryDir>();
        m_folders.folder = m_data->path();
        // Assigning a new value resets the outcome, the flags and the record together, while the
        // object keeps its address for the updater that gets a pointer to it below.
        m_launcher = RecordingLauncher();
        m_ended = 0;
        // A new updater for each test, so no download state held in memory carries over. It keeps
        // pointers to members of this class, and its end callback counts, since really ending the
        // program would end the test run.
        m_updater = std::make_unique<ZelkUpdater>(
            ZelkUpdater::Services{QStringLiteral("127.0.0.1:%1").arg(m_sim.port()), &m_version,
                                  &m_folders, &m_launcher, [this] { ++m_ended; }});
        // Short enough that a stalled transfer is noticed well within the five seconds for which
        // the QTRY macros wait by default.
        m_updater->setChunkTimeout(1s);
        // The length the updater asks for is ignored: a back-off ends when the test calls
        // release(), which makes the state during the wait steady enough to check.
        m_updater->setWait([this](std::chrono::milliseconds) { return m_held.wait(); });
        // The page at the bottom of the stack. A depth of 1 therefore means, in the tests below,
        // that the dialog is gone.
        show(standIn(QStringLiteral("home")), {900, 700});
    }

    void cleanup()
    {
        // A download still waiting must not ask the next test's simulator for anything.
        m_held.abandoned = true;
        // The flag has to be set first: the released coroutine reads it on waking and throws,
        // which ends its download instead of resuming it. The events are then processed before the
        // flag is cleared for the next test.
        m_held.release();
        QCoreApplication::processEvents();
        m_held.abandoned = false;
        endTest();
    }

    // An invalid QVariant means "not set" in version and notes, and "no notes shown" in
    // shownNotes. That keeps an absent text apart from an empty one.
    void theTexts_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QVariant>("notes");
        QTest::addColumn<qint64>("size"); // 0: none
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<double>("share"); // for Step::progress
        QTest::addColumn<QString>("title");
        QTest::addColumn<QVariant>("shownNotes");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("main");

        const QVariant none;
        // 50 MiB in bytes, 52,428,800, which the progress line shows as "50 MB".
        const qint64 fifty = 50 * 1048576;
        // The notes lose their bold marks and the trailing line break on the way to the screen.
        QTest::newRow("idle") << QVariant("2.1.0") << QVariant("**Nou:** arena\n") << qint64(0)
                              << QList<Step>{} << 0.0 << "Versiunea 2.1.0 e disponibilă"
                              << QVariant("Nou: arena") << ""
                              << "Actualizează acum";
        // Notes of nothing but white space count as no notes. The title without a version name
        // keeps both spaces around the gap, hence the double space in the expected text.
        QTest::newRow("no version name, blank notes")
            << none << QVariant(" \n\t ") << qint64(0) << QList<Step>{} << 0.0
            << "Versiunea  e disponibilă" << none << ""
            << "Actualizează acum";
        QTest::newRow("started") << none << none << fifty << QList<Step>{Step::start} << 0.0
                                 << "Versiunea  e disponibilă" << none << "Se descarcă… 0% · 50 MB"
                                 << "Actualizează acum";
        // 0.456 is 45.6 %, so the expected 46 shows that the share is rounded and not cut off.
        QTest::newRow("46 % of 50 MB")
            << none << none << fifty << QList<Step>{Step::start, Step::progress} << 0.456
            << "Versiunea  e disponibilă" << none << "Se descarcă… 46% · 50 MB"
            << "Actualizează acum";
        // Without a size the line ends after the percentage, with no separator left over.
        QTest::newRow("no size") << none << none << qint64(0)
                                 << QList<Step>{Step::start, Step::progress} << 0.456
                                 << "Versiunea  e disponibilă" << none << "Se descarcă… 46%"
                                 << "Actualizează acum";
        // A share above 1 is capped: 1.2 reads 100 %, not 120 %. Reaching the whole doesn't switch
        // to the installing text either; that takes the separate installing() call.
        QTest::newRow("a whole share is still downloading")
            << none << none << qint64(0) << QList<Step>{Step::start, Step::progress} << 1.2
            << "Versiunea  e disponibilă" << none << "Se descarcă… 100%"
            << "Actualizează acum";
        QTest::newRow("interrupted")
            << none << none << fifty << QList<Step>{Step::start, Step::progress, Step::status}
            << 0.3 << "Versiunea  e disponibilă" << none << ZelkUpdater::kRetryStatus
            << "Actualizează acum";
        // The retry text gives way as soon as progress is reported again, and the percentage and
        // size come back.
        QTest::newRow("progress after an interruption")
            << none << none << fifty << QList<Step>{Step::start, Step::status, Step::progress}
            << 0.3 << "Versiunea  e disponibilă" << none << "Se descarcă… 30% · 50 MB"
            << "Actualizează acum";
        QTest::newRow("installing")
            << none << none << fifty << QList<Step>{Step::start, Step::progress, Step::install}
            << 0.5 << "Versiunea  e disponibilă" << none
            << "Se instalează. Aplicația se va redeschide singură."
            << "Actualizează acum";
        // A failure empties the progress line and is the one case here that changes the main
        // button's label.
        QTest::newRow("failed") << none << none << fifty
                                << QList<Step>{Step::start, Step::progress, Step::fail} << 0.5
                                << "Versiunea  e disponibilă" << none << ""
                                << "Încearcă din nou";
    }

    void theTexts()
    {
        QFETCH(QVariant, version);
        QFETCH(QVariant, notes);
        QFETCH(qint64, size);
        QFETCH(QList<Step>, steps);
        QFETCH(double, share);
        QFETCH(QString, title);
        QFETCH(QVariant, shownNotes);
        QFETCH(QString, line);
        QFETCH(QString, main);
        ZelkUpdateInfo info;
        info.available = true;
        // The optional fields are filled just for valid values, so that a row with none exercises
        // the offer's handling of a missing field rather than of an empty string.
        if (version.isValid())
            info.latestVersionName = version.toString();
        if (notes.isValid())
            info.changelog = notes.toString();
        if (size > 0)
            info.fileSize = size;
        UpdateOffer offer(info);
        for (const Step step : steps) {
            switch (step) {
            case Step::start:
                offer.start();
                break;
            case Step::progress:
                offer.downloaded(share);
                break;
            case Step::status:
                offer.interrupted(ZelkUpdater::kRetryStatus);
                break;
            case Step::fail:
                offer.failed(ZelkUpdater::kDigestMismatch);
                break;
            case Step::install:
                offer.installing();
                break;
            }
        }
        QCOMPARE(offer.title(), title);
        // Presence is compared before the value, because dereferencing an empty optional is
        // undefined behaviour.
        QCOMPARE(offer.notes().has_value(), shownNotes.isValid());
        if (shownNotes.isValid())
            QCOMPARE(*offer.notes(), shownNotes.toString());
        QCOMPARE(offer.progressLine(), line);
        QCOMPARE(offer.mainLabel(), main);
    }

    // The whole way: the download, then the start of the verified installer, then the end.
    void aVerifiedInstallerIsStartedAndTheProgramEnds()
    {
        sim::InstallerOptions options;
        // 3 MiB, so that the download reports progress several times; the check on whole further
        // down depends on that.
        options.size = 3 * 1024 * 1024;
        m_sim.updates().setInstaller(options);
        UpdateDialog *dialog = open(infoFor(m_sim.updates().installer()));
        QList<double> shown;
        bool sawInstalling = false;
        bool installingBeforeTheStart = false;
        // Connected before the click so that no change is missed. The texts are sampled on each
        // signal, since polling could skip the short installing state.
        connect(dialog, &UpdateDialog::offerChanged, this, [&] {
            if (dialog->offer().progress())
                shown.append(*dialog->offer().progress());
            // Latched at the first installing signal: the launcher's list must still be empty
            // then, which proves that the user reads the text before the installer starts.
            if (dialog->offer().progressLine() == UpdateOffer::kInstalling && !sawInstalling) {
                sawInstalling = true;
                installingBeforeTheStart = m_launcher.started.isEmpty();
            }
        });
        QVERIFY(dialog->laterButton()->isVisible());
        QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
        // Checked straight after the click, with no waiting: the press itself must block a second
        // press and hide the way out.
        QVERIFY(!dialog->mainButton()->isEnabled());
        QVERIFY(!dialog->laterButton()->isVisible());
        // Runs the event loop until the end callback has been called, so everything after this
        // line sees the finished update.
        QTRY_COMPARE(m_ended, 1);
        QVERIFY(installingBeforeTheStart);
        QCOMPARE(m_launcher.started.size(), 1);
        QCOMPARE(m_launcher.content, m_sim.updates().installer().content);
        QCOMPARE(text(dialog, "update_progress_line"), UpdateOffer::kInstalling);
        // Below 1 while downloading, then 1 from the verified file on.
        const qsizetype whole = shown.indexOf(1.0);
        // indexOf() gives -1 when the share never reached 1, which fails here too. A result of 2
        // or more means at least two values below 1 came first, such as 0.3, 0.7, 1.
        QVERIFY(whole > 1);
        for (qsizetype index = 0; index < shown.size(); ++index)
            QVERIFY2(index < whole ? shown.at(index) < 1 : shown.at(index) == 1.0,
                     qPrintable(QString::number(shown.at(index))));
    }

    void aMismatchedInstallerIsNeverStarted()
    {
        ZelkUpdateInfo info = infoFor(m_sim.updates().installer());
        // 64 characters is the length of a SHA-256 in hex, so the download is refused for its
        // value and not for a malformed digest.
        info.sha256 = QString(64, u'0');
        UpdateDialog *dialog = open(info);
        QTRY_VERIFY(dialog->isVisible());
        // Measured once the dialog is visible, when its layout is settled, to be compared with the
        // height after the error appears.
        const int idle = dialog->height();
        QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
        // text() returns nothing for a hidden block, so this also proves that the error is on
        // screen.
        QTRY_COMPARE(text(dialog, "update_error"), ZelkUpdater::kDigestMismatch);
        // One height from the offer to its error.
        QCoreApplication::processEvents();
        QCOMPARE(dialog->height(), idle);
        QVERIFY(m_launcher.started.isEmpty());
        QCOMPARE(m_ended, 0);
        QCOMPARE(dialog->mainButton()->text(), UpdateOffer::kTryAgain);
        QVERIFY(dialog->mainButton()->isEnabled());
        QVERIFY(dialog->laterButton()->isVisible());
        QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("linear_progress"))->isVisible());
    }

    // Where the installer does not replace the program, even a mandatory offer can be closed
    // once the desktop has the file, or could not be given it.
    void theDesktopGetsTheInstaller_data()
    {
        QTest::addColumn<InstallerLauncher::Outcome>("outcome");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QString>("notice"); // "path": the file's path follows
        using Outcome = InstallerLauncher::Outcome;
        const QString opened =
            QStringLiteral("Am deschis fișierul de instalare cu aplicația sistemului. "
                           "Velmora rămâne deschisă; pornește-o din nou după instalare.");
        QTest::newRow("opened") << Outcome::handedToDesktop << false << opened;
        QTest::newRow("nothing to open it with")
            << Outcome::desktopHasNoHandler << false
            << QStringLiteral("Actualizarea e descărcată, dar sistemul nu are o aplicație care "
                              "s-o deschidă. O găsești aici: path");
        QTest::newRow("forced, opened") << Outcome::handedToDesktop << true << opened;
        QTest::newRow("forced, a Windows installer")
            << Outcome::notForThisSystem << true
            << "Actualizarea descărcată e pentru Windows și nu se poate instala aici.";
    }

    void theDesktopGetsTheInstaller()
    {
        QFETCH(InstallerLauncher::Outcome, outcome);
        QFETCH(bool, forced);
        QFETCH(QString, notice);
        m_launcher.outcome = outcome;
        // The launcher now says that the program survives the installation, as on a desktop
        // without the Windows installer.
        m_launcher.replaces = false;
        ZelkUpdateInfo info = infoFor(m_sim.updates().installer());
        info.force = forced;
        UpdateDialog *dialog = open(info);
        QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
        // The press has already made the offer busy, so this waits for the whole download and the
        // launch to finish.
        QTRY_VERIFY(!dialog->offer().busy());
        // Where the verified file waits, when the user has to open it.
        if (notice.endsWith(QLatin1String("path")))
            notice.replace(notice.size() - 4, 4,
                           QDir::toNativeSeparators(m_launcher.started.value(0)));
        QCOMPARE(text(dialog, "update_notice"), notice);
        // Spaces in the row's name become hyphens, for example
        // "update-desktop-forced,-opened.png".
        saveShot(QStringLiteral("update-desktop-%1.png")
                     .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
        QVERIFY(text(dialog, "update_error").isEmpty());
        // One entry in each row, whatever the outcome: the recording launcher notes the file
        // before it returns its result.
        QCOMPARE(m_launcher.started.size(), 1);
        QCOMPARE(m_ended, 0);
        QVERIFY(!dialog->mainButton()->isVisible());
        QVERIFY(dialog->laterButton()->isVisible());
        QCOMPARE(dialog->laterButton()->text(), QStringLiteral("Închide"));
        QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
        // Closing leaves the home page alone on the stack, for the forced rows as well.
        QTRY_COMPARE(m_stack->depth(), 1);
    }

    // A forced sign-in removes the dialog mid-download: the download ends with it, and nothing is
    // installed behind the login.
    void aRemovedDialogNeverInstalls()
    {
        // The transfer stops after 100,000 bytes, and the updater gives up on it after the
        // one-second chunk timeout and enters the held back-off.
        setFault(R"({"kind":"stall","bytes":100000})");
        const ZelkUpdateInfo info = infoFor(m_sim.updates().installer());
        UpdateDialog *dialog = open(info);
        QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
        QTRY_COMPARE(m_held.waiting, 1);
        // Clears itself when the dialog is destroyed, so the test can wait for the deletion
        // without touching a dangling pointer.
        const QPointer<UpdateDialog> removed(dialog);
        m_stack->replaceAll(standIn(QStringLiteral("login")));
        QTRY_VERIFY(!removed);
        // Released after the dialog is gone: a download that had outlived it would go on from here
        // and be caught by the checks below.
        m_held.release();
        // Time for the rest of the file and the installer's start, were the download still on.
        QTest::qWait(1500);
        QVERIFY(m_launcher.started.isEmpty());
        QCOMPARE(m_ended, 0);
        // One request in total, so the released back-off didn't lead to a second one.
        QCOMPARE(m_sim.updates().downloads().size(), 1);
        // The bytes so far stay for the next offer to resume.
        QCOMPARE(QFileInfo(m_updater->partialFile(info)).size(), 100000);
    }

    // The program keeps running with the error, and the next press starts again.
    void anInstallerThatCannotStart()
    {
        m_launcher.fails = true;
        UpdateDialog *dialog = open(infoFor(m_sim.updates().installer()));
        QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
        // The exception from the launcher appears as the general failure text; its own message
        // isn't shown.
        QTRY_COMPARE(text(dialog, "update_error"),
                     QStringLiteral("Actualizarea nu a reușit. Verifică internetul și încearcă din "
                                    "nou."));
        QCOMPARE(m_ended, 0);
        QCOMPARE(dialog->mainButton()->text(), UpdateOffer::kTryAgain);
        // The same dialog and the same updater are used again, so the second press proves that a
        // failed start leaves nothing behind that blocks a retry.
        m_launcher.fails = false;
        QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
        QTRY_COMPARE(m_ended, 1);
    }

    // A stalled download says it resumes, and does once the back-off is over.
    void theOfferAtStartWaitsOnTheStack_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("offered");
        QTest::newRow("home shown") << "" << true;
        QTest::newRow("a page over home") << "page" << true;
        QTest::newRow("the window in the tray") << "tray" << true;
        QTest::newRow("signed out") << "login" << false;
    }

    void theOfferAtStartWaitsOnTheStack()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, offered);
        sim::CheckAnswer answer;
        answer.installer = true;
        // Holds the answer back for 300 ms, so that the change made to the stack below happens
        // while the check is still under way.
        answer.delayMs = 300;
        m_sim.updates().setCheckAnswer(answer);
        NavigatorKey key;
        key.attach(m_stack.get());
        // The coroutine runs at once up to its first suspension and then continues from the event
        // loop. It is given the page current at the start, home; the rows differ in what happens
        // to that page or its window before the answer arrives.
        QCoro::Task<> offer = offerUpdateOnStart(*m_updater, key, m_stack->currentPage());
        if (meanwhile == QLatin1String("page"))
            pushStandIn();
        else if (meanwhile == QLatin1String("tray"))
            m_stack->hide();
        else if (meanwhile == QLatin1String("login"))
            m_stack->replaceAll(standIn(QStringLiteral("login")));
        // Home has left the stack, so the task must finish by itself without showing a dialog over
        // the login.
        if (!offered) {
            QTRY_VERIFY(offer.isReady());
            QVERIFY(!m_stack->findChild<UpdateDialog *>());
            return;
        }
        // The dialog has to be on top even over a pushed page, and to be there while the window is
        // still hidden in the tray.
        QTRY_VERIFY(qobject_cast<UpdateDialog *>(m_stack->topRoute()));
        // Needed for the tray row: isVisible() is false for a widget whose window is hidden, and a
        // click needs a visible button.
        m_stack->show();
        auto *dialog = qobject_cast<UpdateDialog *>(m_stack->topRoute());
        QTRY_VERIFY(dialog->laterButton()->isVisible());
        QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
        // The task lasts as long as the dialog. Waiting for it also keeps the local key alive
        // until the coroutine is done with the offer.
        QTRY_VERIFY(offer.isReady());
    }

    void aStallShowsTheRetryLineUntilDataFlowsAgain()
    {
        setFault(R"({"kind":"stall","bytes":100000})");
        UpdateDialog *dialog = open(infoFor(m_sim.updates().installer()));
        QTRY_VERIFY(dialog->isVisible());
        const int idle = dialog->height();
        QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
        QTRY_COMPARE(m_held.waiting, 1);
        QCOMPARE(text(dialog, "update_progress_line"), ZelkUpdater::kRetryStatus);
        QCoreApplication::processEvents();
        // Swapping the percentage for the retry line must not make the dialog jump.
        QCOMPARE(dialog->height(), idle);
        // A back-off still counts as busy, which is what keeps the dialog from being closed during
        // it, as closing() checks.
        QVERIFY(dialog->offer().busy());
        m_held.release();
        QTRY_COMPARE(m_ended, 1);
    }

    // The rule behind the rows: a busy dialog doesn't close, a forced one doesn't close where the
    // installer replaces the program, and otherwise all three ways of closing work. Back and
    // outside share six rows each; the four single rows add the button and the forced offer on
    // Linux.
    void closing_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("replaces"); // the installer replaces the program (Windows)
        QTest::addColumn<QString>("state"); // idle, busy, failed
        QTest::addColumn<QString>("how");   // back, outside, later
        QTest::addColumn<bool>("closes");
        for (const char *how : {"back", "outside"}) {
            const QString name = QLatin1String(how);
            QTest::newRow(qPrintable("optional idle, " + name))
                << false << true << "idle" << name << true;
            QTest::newRow(qPrintable("optional busy, " + name))
                << false << true << "busy" << name << false;
            QTest::newRow(qPrintable("optional failed, " + name))
                << false << true << "failed" << name << true;
            QTest::newRow(qPrintable("forced idle, " + name))
                << true << true << "idle" << name << false;
            QTest::newRow(qPrintable("forced failed, " + name))
                << true << true << "failed" << name << false;
            QTest::newRow(qPrintable("forced busy on Linux, " + name))
                << true << false << "busy" << name << false;
        }
        QTest::newRow("optional idle, later") << false << true << "idle"
                                              << "later" << true;
        QTest::newRow("forced idle on Linux, later") << true << false << "idle"
                                                     << "later" << true;
        QTest::newRow("forced failed on Linux, later") << true << false << "failed"
                                                       << "later" << true;
        QTest::newRow("forced idle on Linux, outside") << true << false << "idle"
                                                       << "outside" << true;
    }

    void closing()
    {
        QFETCH(bool, forced);
        QFETCH(bool, replaces);
        QFETCH(QString, state);
        QFETCH(QString, how);
        QFETCH(bool, closes);
        m_launcher.replaces = replaces;
        ZelkUpdateInfo info = infoFor(m_sim.updates().installer());
        info.force = forced;
        // The fault must be in place before the press that starts the download. A 404 ends it with
        // an error, while a stall after 1,000 bytes leaves it in the held back-off, which keeps
        // the offer busy for as long as the test needs.
        if (state == QLatin1String("failed"))
            setFault(R"({"kind":"status","status":404})");
        if (state == QLatin1String("busy"))
            setFault(R"({"kind":"stall","bytes":1000})");
        UpdateDialog *dialog = open(info);
        // The forced notice follows the offer alone: it is shown on Linux too, where the dialog
        // can nevertheless be closed.
        QCOMPARE(!text(dialog, "update_forced").isEmpty(), forced);
        if (state != QLatin1String("idle")) {
            QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
            // The state must really be reached before the attempt to close; right after the press
            // even the failing download is still busy.
            if (state == QLatin1String("failed"))
                QTRY_VERIFY(dialog->offer().error().has_value());
            if (state == QLatin1String("busy"))
                QTRY_COMPARE(m_held.waiting, 1);
        }
        if (state == QLatin1String("idle"))
            QVERIFY(!dialog->offer().busy());
        // For example, a forced offer on Linux shows the button while idle or failed, but one on
        // Windows shows it in neither state.
        QCOMPARE(dialog->laterButton()->isVisible(),
                 (!forced || !replaces) && state != QLatin1String("busy"));
        // Escape stands for going back. A click 4 pixels from the parent's corner lands beside the
        // dialog, on the area behind it.
        if (how == QLatin1String("back"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == QLatin1String("outside"))
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
        else
            QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
        // Lets a close that was put off to the event loop take effect before the depth is read.
        QCoreApplication::processEvents();
        QCOMPARE(m_stack->depth() == 1, closes);
    }

private:
    // An offer that matches the simulator's installer, so it downloads and verifies unless a test
    // alters it. The name and notes are fixed here to give the dialog something to show.
    ZelkUpdateInfo infoFor(const sim::Installer &installer) const
    {
        ZelkUpdateInfo info = test::updateFor(m_sim, installer);
        info.latestVersionName = QStringLiteral("2.1.0");
        info.changelog = QStringLiteral("**Nou:** apeluri mai rapide");
        return info;
    }

    // Shows the offer and returns the dialog from the top of the stack, or null if something else
    // is there. The stack owns the route, so the pointer is good just until the dialog is removed.
    UpdateDialog *open(const ZelkUpdateInfo &info)
    {
        UpdateDialog::show(*m_stack, *m_updater, info);
        auto *dialog = qobject_cast<UpdateDialog *>(m_stack->topRoute());
        if (dialog && !QTest::qWaitForWindowExposed(dialog->window()))
            qWarning("the dialog's window is not exposed");
        return dialog;
    }

    // The text as the user sees it: a block that is missing, hidden or blank gives an empty string
    // alike. A check for emptiness therefore passes for a misspelt name too, so keep the names in
    // step with the dialog's object names.
    static QString text(const QWidget *dialog, const char *name)
    {
        const auto *block = dialog->findChild<TextBlock *>(QLatin1String(name));
        return block && block->isVisible() ? block->text() : QString();
    }

    // Passes the fault to the simulator as JSON and fails the test if it is refused. QVERIFY2
    // returns from this helper alone, so the calling test still runs on after a refusal.
    void setFault(const QByteArray &json)
    {
        const QString error = test::setDownloadFault(m_sim, json);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The order of these members matters: m_updater comes last and is destroyed first, while the
    // version, folders, launcher and wait that it refers to still exist.
    test::FixedAppVersion m_version;
    test::TemporaryKnownFolders m_folders;
    RecordingLauncher m_launcher;
    HeldWait m_held;
    int m_ended = 0;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<ZelkUpdater> m_updater;
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(UpdateDialogTest)
#include "test_update_dialog.moc"
