/*
 * Runs the real desktop call service against the simulator and checks what its ring dialog shows,
 * which keys and clicks it accepts, and which status reaches the simulator. A queued call goes
 * from m_sim through the poll to a dialog on m_stack; its ending goes back as a status and, when
 * answered, may open a room page. init() wires the services to that stack through
 * StackCallScreens, ring() and answer() start the path, and statusesOf() reads the result. The
 * room openers write to m_rooms, so a test can tell a newly opened room from a return to one
 * already open.
 */
#include "call_fixture.h"

#include "core/app_config.h"
#include "kit/navigator_key.h"
#include "kit/screen_stack.h"
#include "kit/text_block.h"
#include "screen_fixture.h"
#include "screens/ring_dialog.h"
#include "screens/stack_call_screens.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace velmora;

namespace {

const QString kChild = QStringLiteral("maria.popescu@velmora.test");

// Lists how one call ended, in the order the simulator holds its statuses. "delivered" is left
// out, so an empty list means that the call has no ending yet, not that nothing was received about
// it. A list with two entries would mean that the call ended twice.
QStringList statusesOf(const sim::PlatformSimulator &simulator, qint64 callId)
{
    QStringList statuses;
    for (const sim::CallStatus &status : simulator.calls().statuses()) {
        if (status.callId.toInteger() == callId && status.status != QLatin1String("delivered"))
            statuses.append(status.status.toString());
    }
    return statuses;
}

} // namespace

// The ring's dialog on a real screen stack, and the calls service that opens and closes it.
class RingDialogTest : public QObject, private test::ScreenFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startSimulator());
        // The password is read once and reused after the m_sim.reset() in init(), so the account
        // must exist when the simulator starts and keep its password across resets. The pointer is
        // used unchecked: an unknown address would crash here.
        m_password = m_sim.auth().accountByEmail(kChild)->password;
    }

    void init()
    {
        m_sim.reset();
        // The key is attached to the stack that show() returns. StackCallScreens gets the key
        // rather than the stack, which is how noDialogWithoutAScreen() can later take the screen
        // away by attaching null.
        m_key.attach(&show(new QWidget, {1200, 800}));
        // The call services sign in with a client of their own, not the fixture's.
        m_app = std::make_unique<test::CallFixture>();
        m_app->start(m_sim);
        // The opener stands in for the real room page: it records the session, pushes a label
        // named "room" and returns true for opened. The label's text holds the session number, so
        // a test can check which room is on top and not just that there is one.
        m_screens = std::make_unique<StackCallScreens>(
            m_key, [this](qint64 sessionId, std::function<void()>) {
                m_rooms.append(sessionId);
                auto *room = standIn(QStringLiteral("room %1").arg(sessionId));
                room->setObjectName(QStringLiteral("room"));
                m_stack->push(room);
                return true;
            });
        // The service as the program builds it: its screens are the real stack.
        m_app->calls.reset();
        // The order counts here. The fixture's call service is dropped first, then the arena is
        // replaced, and only then is the new call service built, because it is handed
        // *m_app->arena. Swapping the arena under a living call service could leave that service
        // with a reference to a destroyed object.
        m_app->arena = std::make_unique<ArenaCallService>(
            ArenaCallService::Services{*m_app->client.preferences, *m_screens,
                                       QStringLiteral("127.0.0.1:%1").arg(m_sim.port())});
        DesktopCallService::Services services{
            *m_app->client.api, *m_app->client.session, *m_app->client.preferences,
            *m_app->window,     m_app->folders,         *m_app->arena,
            *m_screens};
        services.sound = m_app->sound.get();
        m_app->calls = std::make_unique<DesktopCallService>(std::move(services));
        // Signing in comes after the new service is in place, so the service under test is the one
        // present when the session begins.
        m_app->signIn(kChild, m_password);
        m_rooms.clear();
    }

    void cleanup()
    {
        // The services go before m_screens, because both the arena and the call service were built
        // with a reference to *m_screens. endTest() comes last, once nothing of the call side is
        // left to use the stack.
        m_app->stop();
        m_app.reset();
        m_screens.reset();
        endTest();
    }

    void theDialogShowsTheCall_data()
    {
        // The "test" column is sent in the call's record and also picks the expected badge. The
        // other columns are read by name through QTEST, so their names must match the strings used
        // there.
        QTest::addColumn<bool>("test");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("answer");
        QTest::newRow("a call") << false << "Ana Pop te sună"
                                << "te cheamă în Daniel 3"
                                << "Intră";
        QTest::newRow("a test call") << true << "Apel de probă"
                                     << "Așa sună când te cheamă echipa în Arena."
                                     << "Răspunde";
    }

    void theDialogShowsTheCall()
    {
        QFETCH(bool, test);
        RingDialog *dialog = ring({{"call_id", 11},
                                   {"caller", "Ana Pop"},
                                   {"what", "Daniel 3"},
                                   {"left", 45},
                                   {"test", test}});
        QVERIFY(dialog);
        const auto text = [dialog](const char *name) {
            return dialog->findChild<TextBlock *>(QLatin1String(name))->text();
        };
        // Both rows send the caller "Ana Pop". The real call shortens it to "AP", while the test
        // call must show no initials even though a caller was given.
        QCOMPARE(dialog->badge()->initials(), test ? QString() : QStringLiteral("AP"));
        QTEST(text("ring_title"), "title");
        // The window names the call while it rings.
        QTEST(m_stack->title(), "title");
        QTEST(text("ring_subtitle"), "subtitle");
        QCOMPARE(dialog->declineButton()->text(), QStringLiteral("Respinge"));
        QTEST(dialog->answerButton()->text(), "answer");
        QCOMPARE(dialog->declineButton()->width(), dialog->answerButton()->width());
        QVERIFY(dialog->declineButton()->x() < dialog->answerButton()->x());
        QVERIFY(dialog->width() <= RingDialog::kWideWidth);
        QCOMPARE(dialog->countdownText(), QStringLiteral("Sună încă 45 s"));
        // One tick is one second of the countdown: "left" starts at 45, so the text goes from 45 s
        // to 44 s. The tick is called directly, which spares the test a wait.
        m_app->calls->currentRing()->tick();
        QCOMPARE(dialog->countdownText(), QStringLiteral("Sună încă 44 s"));

        // Neither a click outside nor a back request dismisses it.
        m_stack->requestBack();
        // A dismissal might not take effect at once, so the dialog gets 50 ms to disappear before
        // the check that it is still there.
        QTest::qWait(50);
        QVERIFY(m_stack->contains(dialog));
    }

    void keysTypedAsTheCallArrivesAnswerNothing()
    {
        RingDialog *dialog = ring({{"call_id", 41}, {"caller", "Ana Pop"}});
        QVERIFY(dialog);
        // The dialog itself holds the keyboard, not one of its buttons.
        QCOMPARE(QApplication::focusWidget(), dialog);
        // These keys stand for typing that was under way when the call came up. Space and Return
        // could press a focused button and Escape could close a dialog, so each must be swallowed
        // while the guard period runs.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_A, Qt::Key_Escape})
            QTest::keyClick(QApplication::focusWidget(), key);
        QTest::qWait(200);
        QVERIFY(m_stack->contains(dialog));
        QCOMPARE(statusesOf(m_sim, 41), QStringList{});

        // Once it has been seen, Enter answers; Space and Escape still do nothing.
        QTest::qWait(int(RingDialog::kKeyGuard.count()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::qWait(100);
        QVERIFY(m_stack->contains(dialog));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(statusesOf(m_sim, 41), QStringList{"accepted"});
        // The title named the call while it rang, so an empty title shows that it was given back
        // when the dialog closed.
        QCOMPARE(m_stack->title(), QString());
    }

    void labelsReadOnTheirColours()
    {
        RingDialog *dialog = ring({{"call_id", 51}, {"caller", "Ana Pop"}});
        QVERIFY(dialog);
        // Measured once it has faded in.
        QTRY_VERIFY(!dialog->graphicsEffect());
        const QImage shot = dialog->grab().toImage();
        // Inside the round ends and the circle: only the fill and what is drawn on it.
        const auto areaOf = [dialog](QWidget *inside, QRectF rect, qreal inset) {
            // The area is narrowed at the sides by `inset` and loses 15% of its height at the top
            // and again at the bottom. A button of 200 by 40 has an inset of 20, which leaves 160
            // by 28: the corners, where the dialog's own background shows, stay out of the pixel
            // count. The top-left corner is then moved into the dialog's coordinates, because the
            // image is of the whole dialog.
            rect.adjust(inset, rect.height() * 0.15, -inset, -rect.height() * 0.15);
            return QRectF(inside->mapTo(dialog, rect.topLeft().toPoint()), rect.size()).toRect();
        };
        const auto buttonArea = [&areaOf](QPushButton *button) {
            return areaOf(button, button->rect(), button->height() / 2.0);
        };
        const QRectF phone = dialog->badge()->phoneRect();
        const struct
        {
            const char *what;
            QRect area;
        } parts[] = {
            {"answer", buttonArea(dialog->answerButton())},
            {"decline", buttonArea(dialog->declineButton())},
            {"phone sign", areaOf(dialog->badge(), phone, phone.width() * 0.15)},
        };
        for (const auto &part : parts) {
            const double ratio = inkContrast(shot, part.area);
            // 4.5 to 1 is the minimum contrast that WCAG level AA asks of normal text. The message
            // prints the measured ratio with the part's name, since one loop checks three parts.
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2:1")
                                                  .arg(QLatin1String(part.what))
                                                  .arg(ratio, 0, 'f', 2)));
        }
    }

    void sizeFollowsTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("width");
        // In the narrow window the dialog keeps a 40 pixel margin on both sides, so 420 gives 340.
        // The other two rows expect a fixed width from RingDialog, whatever space is left over.
        QTest::newRow("420 × 700") << QSize(420, 700) << 420 - 2 * 40;
        QTest::newRow("900 × 700") << QSize(900, 700) << RingDialog::kMaxWidth;
        QTest::newRow("1920 × 1080") << QSize(1920, 1080) << RingDialog::kWideWidth;
    }

    void sizeFollowsTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(int, width);
        // The resize comes before the ring, so the dialog is laid out for this window from the
        // start. Its width is still polled below, as the layout may need some passes of the event
        // loop.
        m_stack->resize(window);
        RingDialog *dialog = ring({{"call_id", 61}, {"caller", "Ana Pop"}});
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->width(), width);
        QCOMPARE(dialog->isWide(), width >= RingDialog::kWideWidth);
        // Everything fits: the countdown still shows under the buttons.
        const QWidget *countdown = dialog->findChild<QWidget *>(QStringLiteral("ring_countdown"));
        QVERIFY(countdown->geometry().bottom() <= dialog->height());
    }

    // Each row plays a list of steps against one call and names the statuses that may result. The
    // first step that ends the ring decides, and what follows must add nothing: "tick" then
    // "decline" gives "missed" alone. A withdrawn call and a sign-out end the ring with no status
    // at all.
    void exactlyOneEnding_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("answer, then the countdown and the poll")
            << QStringList{"answer", "tick", "withdraw"} << QStringList{"accepted"};
        QTest::newRow("refuse, then answer")
            << QStringList{"decline", "answer"} << QStringList{"declined"};
        QTest::newRow("countdown, then refuse")
            << QStringList{"tick", "decline"} << QStringList{"missed"};
        QTest::newRow("the poll, then answer")
            << QStringList{"withdraw", "answer"} << QStringList{};
        QTest::newRow("a page above the dialog, then refuse")
            << QStringList{"push", "decline"} << QStringList{"declined"};
        QTest::newRow("a page above the dialog, then the countdown")
            << QStringList{"push", "tick"} << QStringList{"missed"};
        QTest::newRow("sign-out, then answer") << QStringList{"signout", "answer"} << QStringList{};
        QTest::newRow("an offer that cannot be dismissed, then answer")
            << QStringList{"offer", "answer"} << QStringList{"accepted"};
    }

    void exactlyOneEnding()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, statuses);
        // "left" is 1, so a single "tick" uses up the countdown. The call is queued here rather
        // than by ring(), because the "withdraw" step needs the call id that the simulator
        // returns.
        const qint64 queued =
            m_sim.queueCall(kChild, rawOptions({{"call_id", 21}, {"session_id", 0}, {"left", 1}}))
                ->callId;
        QPointer<RingDialog> dialog = ring({});
        QVERIFY(dialog);
        // The dialog and its buttons may be deleted as soon as a step ends the ring. QPointer
        // turns null then, so a later "answer" or "decline" is skipped instead of clicking on a
        // dead widget.
        QPointer<QPushButton> decline = dialog->declineButton();
        QPointer<QPushButton> answer = dialog->answerButton();
        // Sharing ownership keeps the ring alive after the service lets go of it. A "tick" that
        // comes after the ending can then still be delivered, and isClosed() can still be asked.
        const std::shared_ptr<CallRing> current = m_app->calls->currentRing()->shared_from_this();
        QPointer<QWidget> above;
        for (const QString &step : steps) {
            if (step == QLatin1String("answer") && answer)
                QTest::mouseClick(answer, Qt::LeftButton);
            else if (step == QLatin1String("decline") && decline)
                QTest::mouseClick(decline, Qt::LeftButton);
            else if (step == QLatin1String("tick"))
                current->tick();
            else if (step == QLatin1String("push")) {
                above = new QWidget;
                m_stack->push(above);
            } else if (step == QLatin1String("offer")) {
                above = new QWidget;
                m_stack->showModal(above, ScreenStack::RouteKind::dialog, false);
            } else if (step == QLatin1String("signout"))
                m_app->calls->endSession();
            else if (step == QLatin1String("withdraw")) {
                m_sim.calls().withdraw(queued);
                // Withdrawing changes only the simulator. The service learns of it from a poll, so
                // one is run to its end here.
                QCoro::waitFor(m_app->calls->poll());
            }
            QCoreApplication::processEvents();
            // While it rings, what arrives waits under it.
            if (!current->isClosed())
                QCOMPARE(m_stack->topRoute(), dialog.data());
        }
        // Leaves time for a late second status to arrive. Without the wait, the rows that expect
        // one status or none could pass before a wrong one was posted.
        QTest::qWait(300);
        QCOMPARE(statusesOf(m_sim, 21), statuses);
        // The ring's own dialog is gone, and only it: what arrived meanwhile stays on top.
        QTRY_VERIFY(!dialog || !m_stack->contains(dialog));
        if (above) {
            QVERIFY(m_stack->contains(above));
            QCOMPARE(m_stack->topRoute(), above.data());
        }
        QVERIFY(!m_app->calls->currentRing());
        QVERIFY(m_app->sound->playing.isEmpty());
    }

    void oneRoomAtATime_data()
    {
        QTest::addColumn<qint64>("second");
        QTest::addColumn<bool>("firstClosed");
        QTest::addColumn<QList<qint64>>("opened");
        QTest::addColumn<bool>("enteredFromAPage");
        QTest::newRow("the same room") << qint64(12) << false << QList<qint64>{12} << false;
        QTest::newRow("another room") << qint64(13) << false << QList<qint64>{12, 13} << false;
        QTest::newRow("the same room, once closed")
            << qint64(12) << true << QList<qint64>{12, 12} << false;
        QTest::newRow("entered from a page, then a call to another room")
            << qint64(13) << false << QList<qint64>{12, 13} << true;
        QTest::newRow("entered from a page, then a call to the same room")
            << qint64(12) << false << QList<qint64>{12} << true;
    }

    // Answers two calls, or enters room 12 from a page and then answers one, and checks that a
    // single room is left on the stack. m_rooms gains an entry only when an opener runs: for 12
    // then 12 it stays {12} and the same widget is shown, while for 12 then 13 it becomes {12, 13}
    // and the first room must be gone.
    void oneRoomAtATime()
    {
        QFETCH(qint64, second);
        QFETCH(bool, firstClosed);
        QFETCH(QList<qint64>, opened);
        QFETCH(bool, enteredFromAPage);
        if (enteredFromAPage) {
            // This takes the same openRoom() way in as a page would, with an opener of its own. It
            // appends to m_rooms like the one in init(), so the expected lists mean the same in
            // both cases.
            QVERIFY(m_screens->openRoom(12, [this] {
                m_rooms.append(12);
                auto *room = standIn(QStringLiteral("room 12"));
                room->setObjectName(QStringLiteral("room"));
                m_stack->push(room);
                return true;
            }));
        } else {
            answer(71, 12);
        }
        QTRY_COMPARE(m_rooms.size(), 1);
        // A QPointer, because the first room may be closed and deleted before the last comparison
        // reads it.
        const QPointer<QWidget> first = m_stack->currentPage();
        if (firstClosed)
            m_stack->close(first);
        answer(72, second);
        QTRY_COMPARE(statusesOf(m_sim, 72), QStringList{"accepted"});
        // The room follows the post's answer.
        QTest::qWait(300);
        QCOMPARE(m_rooms, opened);
        const QList<QLabel *> rooms = m_stack->findChildren<QLabel *>(QStringLiteral("room"));
        // Counts the rooms still on the stack, not the labels that exist: a closed page can remain
        // a child widget for a while before it is deleted.
        const auto live = std::count_if(rooms.cbegin(), rooms.cend(),
                                        [this](QLabel *room) { return m_stack->contains(room); });
        QCOMPARE(live, 1);
        const auto *shown = qobject_cast<QLabel *>(m_stack->currentPage());
        QVERIFY(shown);
        QCOMPARE(shown->text(), QStringLiteral("room %1").arg(second));
        if (opened.size() == 1)
            QCOMPARE(shown, first.data());
    }

    void noDialogWithoutAScreen()
    {
        // With the key attached to nothing, the call has no screen to open a dialog on. The
        // service must still hold the ring and count it down. The record gives no "left", and 45
        // ticks are expected to end it as "missed".
        m_stack->replaceAll(new QWidget);
        m_key.attach(nullptr);
        m_sim.queueCall(kChild, rawOptions({{"call_id", 31}}));
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        QVERIFY(!m_app->calls->currentRing()->hasDialog());
        // It still counts down to "missed".
        for (int i = 0; i < 45; ++i)
            m_app->calls->currentRing()->tick();
        QTRY_COMPARE(statusesOf(m_sim, 31), QStringList{"missed"});
    }

private:
    // Relative luminance as WCAG defines it: each channel is scaled to 0..1, made linear, and
    // weighted. Black gives 0 and white gives 1.
    static double luminance(QColor color)
    {
        const auto channel = [](double value) {
            value /= 255;
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
               0.0722 * channel(color.blue());
    }

    // The contrast of what is drawn in `area` against its background: the background is the
    // colour that fills most of it, the ink the pixel that stands out most from it.
    static double inkContrast(const QImage &image, const QRect &area)
    {
        QHash<QRgb, int> counts;
        // Clipping to the image keeps pixel() within range. If nothing is left, `counts` is empty
        // and the result stays 1, the lowest possible contrast, which fails the check in the
        // caller.
        const QRect inside = area.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++counts[image.pixel(x, y) | 0xFF000000];
        }
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        }
        const double under = luminance(QColor(background));
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const double over = luminance(QColor(it.key()));
            // The lighter colour goes on top, so the ratio is at least 1 whichever of the two is
            // darker. White on black gives (1 + 0.05) / (0 + 0.05) = 21.
            best = std::max(best, (std::max(under, over) + 0.05) / (std::min(under, over) + 0.05));
        }
        return best;
    }

    static sim::CallOptions rawOptions(const QJsonObject &record)
    {
        sim::CallOptions options;
        options.record = record;
        return options;
    }

    // Starts the poll and waits for the ring's dialog; queues `record` first when given.
    RingDialog *ring(const QJsonObject &record)
    {
        if (!record.isEmpty())
            m_sim.queueCall(kChild, rawOptions(record));
        m_app->calls->start();
        // Returns null when no dialog turns up in time, which is why callers check the result.
        // qWaitFor() is used because the QTRY macros return without a value and so do not fit a
        // function that returns a pointer.
        if (!QTest::qWaitFor([this] { return m_stack->findChild<RingDialog *>() != nullptr; }))
            return nullptr;
        RingDialog *dialog = m_stack->findChild<RingDialog *>();
        QTest::qWait(50);
        return dialog;
    }

    // Rings a call for the room and answers it.
    void answer(qint64 callId, qint64 sessionId)
    {
        m_sim.queueCall(kChild, rawOptions({{"call_id", callId}, {"session_id", sessionId}}));
        m_app->calls->start();
        // Runs one poll to its end, so the call just queued has been asked for before the dialog
        // is looked up. start() may already have been called for an earlier call in the same test.
        QCoro::waitFor(m_app->calls->poll());
        QTRY_VERIFY(qobject_cast<RingDialog *>(m_stack->topRoute()));
        QTest::mouseClick(qobject_cast<RingDialog *>(m_stack->topRoute())->answerButton(),
                          Qt::LeftButton);
    }

    QString m_password;
    NavigatorKey m_key;
    // Hides the fixture's client: the call services come with their own.
    std::unique_ptr<test::CallFixture> m_app;
    std::unique_ptr<StackCallScreens> m_screens;
    QList<qint64> m_rooms;
};

QTEST_MAIN(RingDialogTest)
#include "test_ring_dialog.moc"
