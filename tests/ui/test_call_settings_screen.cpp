#include "core/app_config.h"
#include "core/quiet_hours.h"
#include "elements/link_row.h"
#include "kit/screen_stack.h"
#include "kit/text_block.h"
#include "kit/time_picker.h"
#include "kit/toggle_switch.h"
#include "platform/linux/xdg_autostart.h"
#include "screen_fixture.h"
#include "screens/call_settings_screen.h"
#include "theme/brand.h"

#include "sim/platform_simulator.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

const QString kChild = QStringLiteral("maria.popescu@velmora.test");
// Compared whole by hasText(), so it must match the screen's sentence to the character.
const QString kQuietOff = QStringLiteral("Oprite — apelurile sună oricând.");

// Text that doesn't parse gives an empty object and no error, so the literals passed here must be
// valid JSON.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// The call settings on a real screen stack: real preferences, a real autostart entry, the test
// call against the simulator over HTTPS.
class CallSettingsScreenTest : public QObject, private test::ScreenFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startSimulator());
        Brand::apply(Brand::theme());
    }

    void init()
    {
        startClient();
        QVERIFY(signIn(kChild));
        // A new folder for each test keeps an entry enabled in one test from being found by the
        // next. It has to exist before the next line takes its path.
        m_config = std::make_unique<QTemporaryDir>();
        m_autostart = std::make_unique<XdgAutostart>(m_config->path());
        m_autostart->configure(QStringLiteral("Velmora"), QStringLiteral("/opt/velmora/vel_mora"),
                               {QStringLiteral("--hidden")});
        // startWithTheOs() may have left this false.
        m_writesEntry = true;
        // Gives the stack a page below the settings, so that popping them has somewhere to return
        // to.
        show(standIn(QStringLiteral("settings")), {420, 800});
    }

    void cleanup() { endTest(); }

    // Takes quiet hours through on, two new times, a reopened screen, a cancelled picker and off,
    // and checks the stored values after each step.
    void quietHoursSurviveTheScreen()
    {
        CallSettingsScreen *screen = open();
        ToggleSwitch *quiet = screen->findChild<ToggleSwitch *>(QStringLiteral("calls_quiet"));
        QVERIFY(!quiet->isChecked());
        QVERIFY(hasText(screen, kQuietOff));
        QVERIFY(!times(screen)->isVisible());

        QTest::mouseClick(quiet, Qt::LeftButton);
        QVERIFY(hasText(
            screen, QStringLiteral("Între 21:00 și 08:00 nu sună — primești doar o notificare.")));
        // Times are stored as minutes after midnight: 21:00 is 21 * 60 = 1260 and 08:00 is 8 * 60
        // = 480.
        QCOMPARE(stored(), (QVariantList{true, 1260, 480}));
        QVERIFY(times(screen)->isVisible());

        pickTime(screen, QStringLiteral("calls_quiet_from"), QStringLiteral("2230"));
        pickTime(screen, QStringLiteral("calls_quiet_to"), QStringLiteral("0615"));
        // 22:30 is 22 * 60 + 30 = 1350, and 06:15 is 6 * 60 + 15 = 375.
        QCOMPARE(stored(), (QVariantList{true, 1350, 375}));

        // A fresh screen reads what was stored.
        QVERIFY(m_stack->pop());
        // Takes the new screen's pointer, because the checks below must not read the widgets of
        // the popped one.
        screen = open();
        QVERIFY(screen->findChild<ToggleSwitch *>(QStringLiteral("calls_quiet"))->isChecked());
        QCOMPARE(row(screen, QStringLiteral("calls_quiet_from"))->trailingText(), "22:30");
        QCOMPARE(row(screen, QStringLiteral("calls_quiet_to"))->trailingText(), "06:15");
        QVERIFY(hasText(
            screen, QStringLiteral("Între 22:30 și 06:15 nu sună — primești doar o notificare.")));

        // Cancelling the picker changes nothing.
        QTest::mouseClick(row(screen, QStringLiteral("calls_quiet_from")), Qt::LeftButton);
        auto *picker = m_stack->findChild<TimePickerDialog *>();
        QVERIFY(picker);
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("time_picker_cancel")),
                          Qt::LeftButton);
        QTRY_VERIFY(!m_stack->findChild<TimePickerDialog *>());
        QCOMPARE(stored(), (QVariantList{true, 1350, 375}));

        QTest::mouseClick(screen->findChild<ToggleSwitch *>(QStringLiteral("calls_quiet")),
                          Qt::LeftButton);
        // Switching off changes the flag alone; both times stay for the next time it is switched
        // on.
        QCOMPARE(stored(), (QVariantList{false, 1350, 375}));
        QVERIFY(hasText(screen, kQuietOff));
    }

    // The switch shows the entry's real state after each change.
    void startWithTheOs_data()
    {
        // "writes" says whether writeEntry() really touches the entry, "after" is the state that
        // both the switch and the file must end in.
        QTest::addColumn<bool>("writes");
        QTest::addColumn<bool>("after");
        QTest::newRow("switched off, the entry goes") << true << false;
        QTest::newRow("the entry cannot be removed") << false << true;
    }

    void startWithTheOs()
    {
        QFETCH(bool, writes);
        QFETCH(bool, after);
        QVERIFY(m_autostart->enable());
        // Read by writeEntry() alone, so the direct enable() above works in both rows.
        m_writesEntry = writes;
        CallSettingsScreen *screen = open();
        auto *toggle = screen->findChild<ToggleSwitch *>(QStringLiteral("calls_autostart"));
        QVERIFY(toggle->isChecked());
        QVERIFY(hasText(screen, QStringLiteral("Velmora pornește singură, ascunsă lângă ceas, și "
                                               "te sună când te cheamă echipa.")));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_COMPARE(toggle->isChecked(), after);
        QCOMPARE(QFile::exists(m_autostart->entryPath()), after);
        // This sentence belongs to the off state, so it must be missing when the entry could not
        // be removed.
        QCOMPARE(hasText(screen, QStringLiteral("Te sună doar dacă ai pornit tu aplicația.")),
                 !after);

        // In the other row the switch is still on, and a second click would ask for the removal
        // again.
        if (!after) {
            QTest::mouseClick(toggle, Qt::LeftButton);
            QTRY_VERIFY(toggle->isChecked());
            QVERIFY(m_autostart->isActive());
        }
    }

    // Back in the foreground the screen reads the entry again: the user may have changed it.
    void theForegroundRereadsTheEntry()
    {
        QVERIFY(m_autostart->enable());
        CallSettingsScreen *screen = open();
        auto *toggle = screen->findChild<ToggleSwitch *>(QStringLiteral("calls_autostart"));
        QVERIFY(toggle->isChecked());
        // Hiding and showing the stack stands for leaving the application and coming back. The
        // entry is removed behind the screen's back in between, so the switch can learn of it only
        // by reading again.
        m_stack->hide();
        QVERIFY(m_autostart->disable());
        m_stack->show();
        QTRY_VERIFY(!toggle->isChecked());
    }

    // The test call from the button to the sentence, through the screen's own timers.
    void aTestCallEndsWithItsSentence_data()
    {
        // The first two columns set up the simulator, the last two are what the screen must then
        // show.
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QJsonObject>("followUp");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QColor>("color");
        // The lag of 3 turns up as "după 3 s" and "win_bg" as "cu fereastra închisă"; this outcome
        // is the green one.
        QTest::newRow("good news")
            << "ok" << object(R"({"delivered":true,"lag":3,"info":{"via":"win_bg"}})")
            << "✅ A sunat după 3 s, cu fereastra închisă. Așa va suna și "
               "când te cheamă instructorul."
            << QColor(Brand::green);
        // Delivered as well, but the lag of 7 already counts as late: the sentence becomes a
        // warning and loses the green.
        QTest::newRow("late")
            << "ok" << object(R"({"delivered":true,"lag":7,"info":{"via":"bg"}})")
            << "⚠️ A sunat abia după 7 s (cu aplicația în fundal). Verifică "
               "internetul și încearcă din nou."
            << QColor(Brand::ice);
        // Any error code sent in place of "ok" is quoted in brackets, and no follow-up is needed.
        QTest::newRow("provider error")
            << "UNREGISTERED" << QJsonObject()
            << "❌ Google n-a primit apelul (UNREGISTERED). Ieși din aplicație, intră din nou și "
               "mai încearcă."
            << QColor(Brand::ice);
    }

    // Follows one call by what is visible: the button gives way to the countdown, the countdown to
    // the calling text, and that to the final sentence with the button back.
    void aTestCallEndsWithItsSentence()
    {
        QFETCH(QString, sent);
        QFETCH(QJsonObject, followUp);
        QFETCH(QString, message);
        QFETCH(QColor, color);
        // One second keeps the test short, and it is the number the countdown has to name: "te sun
        // în 1 s". It must be set before the click that asks for the call.
        m_sim.calls().setTestCallDelay(1);
        m_sim.calls().setTestCallSent(sent);
        m_sim.calls().setTestCallOverlays({}, followUp);
        CallSettingsScreen *screen = open();
        QPushButton *button = screen->findChild<QPushButton *>(QStringLiteral("calls_test"));
        auto *countdown = screen->findChild<TextBlock *>(QStringLiteral("calls_countdown"));
        auto *calling = screen->findChild<TextBlock *>(QStringLiteral("calls_calling"));
        auto *line = screen->findChild<TextBlock *>(QStringLiteral("calls_message"));
        QVERIFY(button->isVisible());
        QVERIFY(!countdown->isVisible() && !calling->isVisible() && !line->isVisible());

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(countdown->isVisible());
        QCOMPARE(countdown->text(),
                 QStringLiteral("🪟 Închide fereastra acum… te sun în 1 s"));
        QVERIFY(!button->isVisible());
        QTRY_VERIFY(calling->isVisible());
        QVERIFY(!countdown->isVisible());
        // Ten seconds instead of the macro's usual five, since the screen reaches its sentence
        // through its own timers.
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 10000);
        QCOMPARE(line->text(), message);
        QCOMPARE(line->style().color, color);
        QVERIFY(button->isVisible() && button->isEnabled());
        QVERIFY(!calling->isVisible());
    }

    // Each row lists the heading, the explanation and the hint above the test call; all three
    // change with the tray.
    void theWindowsCloseIsToldAsItIs_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("beside the clock")
            << true
            << QStringList{
                   QStringLiteral("Când închizi fereastra, Velmora rămâne lângă ceas"),
                   QStringLiteral("Ca să te poată suna. Ieșirea de tot: click dreapta pe iconiță "
                                  "→ Ieșire. Cu laptopul în repaus (capac închis) nu poate suna."),
                   QStringLiteral("Te sun în 10 secunde — închide fereastra (rămâne lângă ceas) "
                                  "și vezi dacă sună.")};
        QTest::newRow("no tray on this desktop")
            << false
            << QStringList{
                   QStringLiteral("Când închizi fereastra, Velmora se minimizează"),
                   QStringLiteral("Ca să te poată suna. Ieșirea de tot: Setări → Ieșire sau "
                                  "Ctrl+Q. Cu laptopul în repaus (capac închis) nu poate suna."),
                   QStringLiteral("Te sun în 10 secunde — închide fereastra (se minimizează) și "
                                  "vezi dacă sună.")};
    }

    void theWindowsCloseIsToldAsItIs()
    {
        QFETCH(bool, tray);
        QFETCH(QStringList, texts);
        CallSettingsScreen *screen = open([tray] { return tray; });
        for (const QString &text : texts)
            QVERIFY2(hasText(screen, text), qPrintable(text));
        // Finding the right texts isn't enough: the tray heading must also be absent on a desktop
        // without one.
        QCOMPARE(
            hasText(screen, QStringLiteral("Când închizi fereastra, Velmora rămâne lângă ceas")),
            tray);
    }

    void aRefusedRequestGivesTheButtonBack()
    {
        sim::Fault cut;
        cut.kind = sim::Fault::Kind::Cut;
        // Tied to this one path, so signing in and loading the screen still work.
        m_sim.setFault(QStringLiteral("me/test-call"), cut);
        CallSettingsScreen *screen = open();
        QPushButton *button = screen->findChild<QPushButton *>(QStringLiteral("calls_test"));
        QTest::mouseClick(button, Qt::LeftButton);
        // The line exists from the start and is merely hidden, so it can be looked up before there
        // is anything to say.
        auto *line = screen->findChild<TextBlock *>(QStringLiteral("calls_message"));
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("Nu s-a putut conecta la server."));
        QCOMPARE(line->style().color, QColor(Brand::ice));
        QVERIFY(button->isVisible() && button->isEnabled());
    }

private:
    // Builds the screen on this test's client and callbacks, pushes it and waits for it to load.
    // If it doesn't load, this only warns and still returns the pointer, so the caller's own
    // checks report the failure. The callbacks capture this object and look up m_autostart at each
    // call.
    CallSettingsScreen *open(std::function<bool()> trayHere = {})
    {
        CallSettingsScreen::Services services{
            *m_app.preferences,
            *m_app.api,
            *m_app.session,
            [this] { return m_autostart->isActive(); },
            [this](bool on) { return writeEntry(on); },
            {},
            std::move(trayHere),
        };
        auto *screen = new CallSettingsScreen(std::move(services));
        m_stack->push(screen);
        if (!QTest::qWaitFor([screen] { return screen->isLoaded() && screen->isVisible(); }))
            qWarning("the call settings did not load");
        return screen;
    }

    // The write behind the switch. With m_writesEntry off it finishes normally but leaves the
    // entry alone, so the screen can notice the failure only by asking isActive() again.
    QCoro::Task<> writeEntry(bool on)
    {
        if (m_writesEntry)
            on ? m_autostart->enable() : m_autostart->disable();
        // Makes this function a coroutine, since nothing in it is awaited.
        co_return;
    }

    // The flag, start and end as one list, so a single comparison covers all three. A time that
    // was never stored reads as -1, which no minute of the day can equal.
    QVariantList stored() const
    {
        const Preferences &preferences = *m_app.preferences;
        return {preferences.boolean(QuietHours::kOnKey).value_or(false),
                int(preferences.integer(QuietHours::kFromKey).value_or(-1)),
                int(preferences.integer(QuietHours::kToKey).value_or(-1))};
    }

    static LinkRow *row(QWidget *screen, const QString &name)
    {
        return screen->findChild<LinkRow *>(name);
    }

    // Reaches the box around both time rows through the parent of the first, so that row must
    // remain its direct child.
    static QWidget *times(QWidget *screen)
    {
        return row(screen, QStringLiteral("calls_quiet_from"))->parentWidget();
    }

    // Skips hidden blocks, because the screen keeps texts it isn't showing, such as the countdown
    // and the message line.
    static bool hasText(QWidget *screen, const QString &text)
    {
        for (TextBlock *block : screen->findChildren<TextBlock *>()) {
            if (block->text() == text && block->isVisible())
                return true;
        }
        return false;
    }

    // Sets a time the way a user does: opens the picker from its row, types four digits and
    // presses OK. "2230" must then show in the row as "22:30", the first two digits, a colon and
    // the rest.
    void pickTime(QWidget *screen, const QString &rowName, const QString &digits)
    {
        QTest::mouseClick(row(screen, rowName), Qt::LeftButton);
        TimePickerDialog *picker = nullptr;
        // The inner parentheses hold an assignment that is repeated on each poll until the dialog
        // exists. The search starts at the stack, not at the screen.
        QTRY_VERIFY((picker = m_stack->findChild<TimePickerDialog *>()));
        for (const QChar digit : digits)
            QTest::keyClick(picker, digit.toLatin1());
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("time_picker_ok")),
                          Qt::LeftButton);
        QTRY_VERIFY(!m_stack->findChild<TimePickerDialog *>());
        QCOMPARE(row(screen, rowName)->trailingText(), digits.left(2) + u':' + digits.mid(2));
    }

    // Declared before m_autostart, so the folder is destroyed after the object that uses its path.
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<XdgAutostart> m_autostart;
    bool m_writesEntry = true;
};

QTEST_MAIN(CallSettingsScreenTest)
#include "test_call_settings_screen.moc"
