/*
 * Opens the time picker on a fresh ScreenStack and sets a time through typed digits, arrow keys
 * and clicks on the dial. The time is checked in two places: live in the dialog, and in the value
 * its task hands back once the dialog is confirmed or cancelled. Every test calls open first,
 * which starts the waiting coroutine and looks up the dialog that the other steps act on.
 */
#include "kit/clock_dial.h"
#include "kit/motion.h"
#include "kit/screen_stack.h"
#include "kit/time_picker.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

using namespace velmora;

namespace {

// An empty time means cancelled as well as not finished yet; done tells the two apart.
struct Picked
{
    bool done = false;
    std::optional<QTime> time;
};

// Runs on after the caller drops the task; the shared pointer keeps the target alive until the
// dialog closes.
QCoro::Task<> pick(QCoro::Task<std::optional<QTime>> task, std::shared_ptr<Picked> picked)
{
    picked->time = co_await std::move(task);
    picked->done = true;
}

} // namespace

class TimePickerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScreenStack> m_stack;
    std::shared_ptr<Picked> m_picked;
    // Belongs to the stack; set by open and not valid after the dialog has closed.
    TimePickerDialog *m_picker = nullptr;

    void open(QTime initial)
    {
        m_picked = std::make_shared<Picked>();
        pick(showTimePicker(*m_stack, initial, QStringLiteral("Liniște de la")), m_picked);
        // The event loop has not run since the call above, so the dialog must already be in the
        // stack when showTimePicker returns.
        m_picker = m_stack->findChild<TimePickerDialog *>();
    }

    // Sends each key straight to the dialog, whichever widget has the focus.
    void type(const QString &keys)
    {
        for (const QChar key : keys)
            QTest::keyClick(m_picker, key.toLatin1());
    }

private slots:
    void init()
    {
        Motion::setReducedOverride(true);
        m_stack = std::make_unique<ScreenStack>();
        m_stack->resize(600, 720);
        m_stack->replaceAll(new QWidget);
        m_stack->show();
        // Exposure is enough here, since the keys are sent to the picker directly and do not need
        // an active window.
        QVERIFY(QTest::qWaitForWindowExposed(m_stack.get()));
    }

    void cleanup()
    {
        m_stack.reset();
        Motion::setReducedOverride(std::nullopt);
    }

    void showsTheInitialTimeAndItsHelp()
    {
        open(QTime(21, 0));
        QVERIFY(m_picker);
        QCOMPARE(m_picker->hourBox()->text(), QStringLiteral("21"));
        QCOMPARE(m_picker->minuteBox()->text(), QStringLiteral("00"));
        QVERIFY(m_picker->findChild<QObject *>(QStringLiteral("time_picker_help")));
        // Read as a property, so the test does not depend on the class of the help widget.
        QCOMPARE(
            m_picker->findChild<QWidget *>(QStringLiteral("time_picker_help"))->property("text"),
            QVariant(QStringLiteral("Liniște de la")));
        QCOMPARE(m_picker->mode(), DialMode::hours);
    }

    // From 21:00, "0730" fills the hour with 07 and then the minutes with 30. In "945" no hour
    // starts with 9, so it stands as 09 and 45 goes to the minutes. In "2900" the pair 29 is no
    // hour, so the 9 replaces it and 00 follows.
    void typedDigitsMakeTheTime_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QTime>("time");
        QTest::newRow("two digits each") << QStringLiteral("0730") << QTime(7, 30);
        QTest::newRow("an hour digit above 2 moves on") << QStringLiteral("945") << QTime(9, 45);
        QTest::newRow("evening") << QStringLiteral("2315") << QTime(23, 15);
        QTest::newRow("impossible pair keeps the last digit")
            << QStringLiteral("2900") << QTime(9, 0);
    }

    void typedDigitsMakeTheTime()
    {
        QFETCH(QString, keys);
        QFETCH(QTime, time);
        open(QTime(21, 0));
        type(keys);
        // Typing alone sets the time; the OK button only hands it over.
        QCOMPARE(m_picker->time(), time);
        QTest::mouseClick(m_picker->findChild<QPushButton *>(QStringLiteral("time_picker_ok")),
                          Qt::LeftButton);
        QTRY_VERIFY(m_picked->done);
        QCOMPARE(m_picked->time, std::optional<QTime>(time));
    }

    void arrowsStepAndWrap()
    {
        open(QTime(23, 0));
        QTest::keyClick(m_picker, Qt::Key_Up);
        // The hour wraps from 23 to 0.
        QCOMPARE(m_picker->time(), QTime(0, 0));
        // Moves from the hours to the minutes, so that the next key steps those.
        QTest::keyClick(m_picker, Qt::Key_Right);
        QTest::keyClick(m_picker, Qt::Key_Down);
        // Minutes wrap from 0 to 59 without taking an hour away.
        QCOMPARE(m_picker->time(), QTime(0, 59));
        QTest::keyClick(m_picker, Qt::Key_Return);
        QTRY_VERIFY(m_picked->done);
        QCOMPARE(m_picked->time, std::optional<QTime>(QTime(0, 59)));
    }

    void theDialPicksTwentyFourHours()
    {
        open(QTime(8, 0));
        ClockDial *dial = m_picker->dial();
        const QRectF box(dial->rect());
        const QPointF centre = box.center();
        const qreal radius = box.width() / 2;
        // Three o'clock on the outer ring is 3, on the inner ring 15; a release moves on to the
        // minutes.
        QTest::mouseClick(dial, Qt::LeftButton, {}, (centre + QPointF(radius - 28, 0)).toPoint());
        QCOMPARE(m_picker->time().hour(), 3);
        QCOMPARE(m_picker->mode(), DialMode::minutes);
        // The first click left the dial on the minutes, where a second one would not set an hour.
        m_picker->setMode(DialMode::hours);
        QTest::mouseClick(dial, Qt::LeftButton, {}, (centre + QPointF(radius - 64, 0)).toPoint());
        QCOMPARE(m_picker->time().hour(), 15);
        // Six o'clock in the minutes is 30.
        QTest::mouseClick(dial, Qt::LeftButton, {}, (centre + QPointF(0, radius - 28)).toPoint());
        // Half a turn of 60 minutes is 30; widget y grows downwards, so adding to it points at six
        // o'clock. The hour picked before stays 15.
        QCOMPARE(m_picker->time(), QTime(15, 30));
    }

    void cancelGivesNothing_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Anulează button") << false;
        QTest::newRow("Escape") << true;
    }

    void cancelGivesNothing()
    {
        QFETCH(bool, byKey);
        open(QTime(21, 0));
        QCOMPARE(m_picker->findChild<QPushButton *>(QStringLiteral("time_picker_cancel"))->text(),
                 QStringLiteral("Anulează"));
        // Changes the time first, so that a cancel which still handed over the edited value would
        // be noticed.
        type(QStringLiteral("0730"));
        if (byKey)
            QTest::keyClick(m_picker, Qt::Key_Escape);
        else
            QTest::mouseClick(
                m_picker->findChild<QPushButton *>(QStringLiteral("time_picker_cancel")),
                Qt::LeftButton);
        QTRY_VERIFY(m_picked->done);
        // The waiter is resumed, but with no time, neither the typed one nor the initial 21:00.
        QVERIFY(!m_picked->time);
    }
};

QTEST_MAIN(TimePickerTest)
#include "test_time_picker.moc"
