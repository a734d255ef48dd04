/*
 * Checks what the settings tiles say and do: the quiet-hours summary, the version, the quit row
 * and the manual update check. A test first sets the members that describe its situation, then
 * calls open(), which builds the screen's services from them; a change to m_withQuit after that
 * reaches just the next screen opened. The service callbacks write back into the test object, so a
 * quit or an offered update shows up as a counter or a list entry instead of a real exit or
 * dialog.
 */
#include "core/app_config.h"
#include "core/quiet_hours.h"
#include "elements/link_row.h"
#include "fixed_app_version.h"
#include "kit/message_bar.h"
#include "kit/screen_stack.h"
#include "platform/qt/settings_preferences.h"
#include "screen_fixture.h"
#include "screens/settings_screen.h"
#include "services/zelk_updater.h"
#include "theme/brand.h"

#include "sim/platform_simulator.h"

#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// Wraps a plain value in a task, the form in which the screen asks whether setup is needed. It has
// nothing to wait for, so it finishes at once.
QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

} // namespace

// The settings screen on a real screen stack with real preferences; the update check asks the
// simulator over HTTPS.
class SettingsScreenTest : public QObject, private test::ScreenFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startSimulator());
        Brand::apply(Brand::theme());
    }

    // No client: the screen keeps to the preferences, and the update check asks without one.
    void init()
    {
        m_sim.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        // The new folder holds no file yet, so a test starts with nothing stored, as the first
        // summary row requires.
        m_preferences =
            std::make_unique<SettingsPreferences>(m_dir->filePath(QStringLiteral("prefs.ini")));
        // The simulator's port is read here, so startSimulator() must have succeeded before.
        m_updater = std::make_unique<ZelkUpdater>(
            ZelkUpdater::Services{QStringLiteral("127.0.0.1:%1").arg(m_sim.port()), &m_version});
        m_offered.clear();
        m_needsSetup = false;
        m_withQuit = true;
        m_quits = 0;
        show(standIn(QStringLiteral("home")), {420, 800});
    }

    void cleanup() { endTest(); }

    void theCallsSummary_data()
    {
        QTest::addColumn<QVariantList>("quiet"); // on, from, to; empty: nothing stored
        QTest::addColumn<bool>("needsSetup");
        QTest::addColumn<QString>("summary");
        QTest::newRow("nothing stored") << QVariantList() << false << "Sună oricând";
        // With just the switch stored, the summary falls back to 21:00 and 08:00.
        QTest::newRow("on, no times") << QVariantList{true} << false << "Liniște 21:00–08:00";
        // Times are minutes after midnight: 75 is 1 hour 15 minutes and reads 01:15, while 5 reads
        // 00:05, so hours and minutes are both padded to two digits.
        QTest::newRow("on, small times")
            << QVariantList{true, 75, 5} << false << "Liniște 01:15–00:05";
        QTest::newRow("on, within one day")
            << QVariantList{true, 480, 1260} << false << "Liniște 08:00–21:00";
        // Stored times stay out of the summary while the switch is off.
        QTest::newRow("off, times kept") << QVariantList{false, 75, 5} << false << "Sună oricând";
        QTest::newRow("setup needed")
            << QVariantList() << true
            << "Sună oricând · ⚠️ setări de făcut ca să sune cu telefonul blocat";
    }

    void theCallsSummary()
    {
        QFETCH(QVariantList, quiet);
        QFETCH(bool, needsSetup);
        QFETCH(QString, summary);
        const QStringList keys{QuietHours::kOnKey, QuietHours::kFromKey, QuietHours::kToKey};
        for (int index = 0; index < quiet.size(); ++index) {
            // A row writes as many keys as it lists: {true} stores the switch and leaves both
            // times absent, and an empty row stores nothing.
            if (index == 0)
                m_preferences->setBoolean(keys.at(index), quiet.at(index).toBool());
            else
                m_preferences->setInteger(keys.at(index), quiet.at(index).toInt());
        }
        m_needsSetup = needsSetup;
        SettingsScreen *screen = open();
        // Retried because the setup answer comes through a task and the subtitle may be filled in
        // after the screen shows.
        QTRY_COMPARE(tile(screen, "settings_calls")->subtitle(), summary);
    }

    // The summary is read again when the call settings close.
    void theSummaryFollowsTheCallSettings()
    {
        SettingsScreen *screen = open();
        QTRY_COMPARE(tile(screen, "settings_calls")->subtitle(), "Sună oricând");
        QTest::mouseClick(tile(screen, "settings_calls"), Qt::LeftButton);
        QTRY_COMPARE(m_stack->depth(), 3);
        // Saved behind the screen's back while the other page covers it: 1350 is 22 × 60 + 30, so
        // 22:30, and 420 is 07:00.
        QuietHours{true, 1350, 420}.save(*m_preferences);
        // Popping the page ends the push that openCallSettings awaits, and that tells the screen
        // the call settings have closed.
        QVERIFY(m_stack->pop());
        QTRY_COMPARE(tile(screen, "settings_calls")->subtitle(), "Liniște 22:30–07:00");
    }

    void theVersion()
    {
        SettingsScreen *screen = open();
        QCOMPARE(tile(screen, "settings_update")->subtitle(), "Velmora 2.0.8");
        QVERIFY(m_stack->pop());
        // Opened without a version source, the tile shows the bare program name.
        screen = open(false);
        QCOMPARE(tile(screen, "settings_update")->subtitle(), "Velmora");
    }

    // A way out that does not need the tray: the row, only where the program can quit.
    void theQuitRow()
    {
        SettingsScreen *screen = open();
        LinkRow *quit = tile(screen, "settings_quit");
        QVERIFY(quit);
        QCOMPARE(quit->text(), QStringLiteral("Ieșire"));
        QTest::mouseClick(quit, Qt::LeftButton);
        QCOMPARE(m_quits, 1);
        QVERIFY(m_stack->pop());
        // open() now leaves the quit callback empty, and the screen must then leave the row out
        // altogether, so the lookup gives null.
        m_withQuit = false;
        QVERIFY(!tile(open(), "settings_quit"));
    }

    void theManualUpdateCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("offered");
        QTest::newRow("nothing newer")
            << 200 << QByteArray(R"({"ok":true,"update_available":false})")
            << QStringLiteral("Ai ultima versiune.") << false;
        QTest::newRow("the check fails")
            << 502 << QByteArray("gateway")
            << QStringLiteral("Nu am putut verifica dacă există o versiune nouă. Verifică "
                              "internetul și încearcă din nou.")
            << false;
        QTest::newRow("malformed answer")
            << 200 << QByteArray("{") << SettingsScreen::kCheckFailed << false;
        // The two raw literals join into one JSON object. The expected message is empty because
        // the news goes to the dialog callback, not to the message bar.
        QTest::newRow("an update")
            << 200
            << QByteArray(R"({"ok":true,"update_available":true,"download_url":"https://h/s.exe",)"
                          R"("latest_version_name":"2.1.0"})")
            << QString() << true;
    }

    void theManualUpdateCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, offered);
        sim::CheckAnswer served;
        served.status = status;
        served.raw = body;
        // Holds the answer back long enough for the busy checks after the click to run before it
        // arrives.
        served.delayMs = 300;
        m_sim.updates().setCheckAnswer(served);
        SettingsScreen *screen = open();
        LinkRow *update = tile(screen, "settings_update");
        QTest::mouseClick(update, Qt::LeftButton);
        // While it asks: a spinner in place of the chevron, and the tile cannot be pressed.
        QVERIFY(screen->checkingUpdate());
        QVERIFY(update->isBusy());
        QVERIFY(!update->isEnabled());
        QTRY_VERIFY(!screen->checkingUpdate());
        QVERIFY(!update->isBusy());
        QVERIFY(update->isEnabled());
        // One click must cost exactly one request.
        QCOMPARE(m_sim.updates().checks().size(), 1);
        auto *bar = m_stack->findChild<MessageBar *>();
        QCOMPARE(bar->currentText(), message);
        QCOMPARE(m_offered.size(), offered ? 1 : 0);
        if (offered)
            QCOMPARE(m_offered.constFirst().latestVersionName,
                     std::optional<QString>(QStringLiteral("2.1.0")));
    }

private:
    SettingsScreen *open(bool withVersion = true)
    {
        SettingsScreen::Services services{*m_preferences, QStringLiteral("platforma.test"),
                                          withVersion ? &m_version : nullptr};
        // Reads m_needsSetup when the screen asks, not when the services are built.
        services.needsSetup = [this] { return answer(m_needsSetup); };
        services.openCallSettings = [this]() -> QCoro::Task<> {
            auto *page = new QLabel(QStringLiteral("calls"));
            co_await m_stack->push(page);
        };
        services.checkForUpdate = [this] { return m_updater->check(); };
        services.showUpdateDialog = [this](QWidget *, ZelkUpdateInfo info) -> QCoro::Task<> {
            m_offered.append(info);
            co_return;
        };
        if (m_withQuit)
            services.quit = [this] { ++m_quits; };
        auto *screen = new SettingsScreen({}, std::move(services));
        m_stack->push(screen);
        // QVERIFY cannot be used in a function that returns a value, so a timeout just warns and
        // the caller's own checks have to fail.
        if (!QTest::qWaitFor([screen] { return screen->isVisible(); }))
            qWarning("the settings did not show");
        return screen;
    }

    // Finds a tile by object name and gives null when there is none, which theQuitRow() relies on.
    static LinkRow *tile(QWidget *screen, const char *name)
    {
        return screen->findChild<LinkRow *>(QLatin1String(name));
    }

    // Declared before m_updater, which holds a pointer to it, so that it is destroyed after the
    // updater.
    test::FixedAppVersion m_version;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsPreferences> m_preferences;
    std::unique_ptr<ZelkUpdater> m_updater;
    bool m_needsSetup = false;
    bool m_withQuit = true;
    int m_quits = 0;
    QList<ZelkUpdateInfo> m_offered;
};

QTEST_MAIN(SettingsScreenTest)
#include "test_settings_screen.moc"
