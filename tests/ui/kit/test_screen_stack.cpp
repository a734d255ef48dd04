/*
 * Drives a ScreenStack inside a real, active window and checks how pages, dialogs and bottom
 * sheets are opened, ordered, closed and awaited. Each test starts from a single page named
 * "first", opens routes on top of it and hands the returned task to a small coroutine, which
 * writes the route's result into shared state. A closed route resumes its waiter from the event
 * loop, so tests poll that state with the QTRY macros instead of reading it at once. Message bar
 * and navigator key tests use the same window, and the latter destroys it halfway to see the key
 * let go.
 */
#include "kit/bottom_sheet.h"
#include "kit/dialog.h"
#include "kit/message_bar.h"
#include "kit/motion.h"
#include "kit/navigator_key.h"
#include "kit/screen_stack.h"
#include "theme/brand.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Records what an awaited route hands back.
struct Outcome
{
    // Kept apart from the result because a route may end with an invalid QVariant, which looks the
    // same as one that has not ended.
    bool done = false;
    QVariant result;
};

// Callers drop the returned task: a QCoro task starts running at once and goes on by itself after
// its first suspension. The outcome is taken by value so that the coroutine shares its ownership
// and can still write to it if the test has already returned on a failed check.
QCoro::Task<> await(QCoro::Task<QVariant> task, std::shared_ptr<Outcome> outcome)
{
    // Stored before the flag is set, so whoever sees done can read the result.
    outcome->result = co_await std::move(task);
    outcome->done = true;
}

// Does the same for a yes or no question; the optional stays empty until the answer comes, which
// keeps "no answer yet" apart from false.
QCoro::Task<> awaitAnswer(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> answer)
{
    *answer = co_await std::move(task);
}

// Makes a page with no parent, so the caller must hand it to a stack. Tests find it again by
// object name, and its one focusable field by that name plus "_field", as in "first_field".
QWidget *page(const QString &name)
{
    auto *made = new QWidget;
    made->setObjectName(name);
    auto *layout = new QVBoxLayout(made);
    auto *field = new QLineEdit(made);
    field->setObjectName(name + QStringLiteral("_field"));
    layout->addWidget(field);
    return made;
}

// A page that decides about back requests itself: it counts each one and, while consume is true,
// keeps the stack from closing it.
class BackAwarePage : public QWidget, public BackHandler
{
public:
    int requests = 0;
    bool consume = true;
    bool handleBack() override
    {
        ++requests;
        return consume;
    }
};

} // namespace

class ScreenStackTest : public QObject
{
    Q_OBJECT

private:
    // Owns the stack through Qt's parent link, so m_stack dangles once this is reset and must not
    // be used until init has run again.
    std::unique_ptr<QWidget> m_window;
    ScreenStack *m_stack = nullptr;

private slots:
    void init()
    {
        // A static setting that outlives the window, which is why cleanup clears it.
        Motion::setReducedOverride(true);
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 500);
        m_stack = new ScreenStack(m_window.get());
        // The window has no layout, so the stack is given its size by hand; a test that resizes
        // one resizes the other too.
        m_stack->resize(600, 500);
        m_stack->replaceAll(page(QStringLiteral("first")));
        m_window->show();
        m_window->activateWindow();
        // QApplication::focusWidget() is null while no window is active, and the keyboard tests
        // depend on it.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        Motion::setReducedOverride(std::nullopt);
    }

    void pushCompletesWhenThePageCloses()
    {
        auto outcome = std::make_shared<Outcome>();
        // A QPointer turns null when the page is deleted, which lets the test watch for that after
        // the pop.
        QPointer<QWidget> second = page(QStringLiteral("second"));
        await(m_stack->push(second), outcome);
        QCOMPARE(m_stack->currentPage(), second.data());
        QVERIFY(second->isVisible());
        QVERIFY(!m_stack->findChild<QWidget *>(QStringLiteral("first"))->isVisible());

        QVERIFY(m_stack->pop(QStringLiteral("saved")));
        QVERIFY(!outcome->done); // the waiter resumes from the event loop
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->result.toString(), QStringLiteral("saved"));
        // The page is not expected to be gone as soon as pop returns, only after the event loop
        // has run.
        QTRY_VERIFY(!second);
        QVERIFY(m_stack->findChild<QWidget *>(QStringLiteral("first"))->isVisible());
    }

    void theLastPageStays()
    {
        // With one page left pop refuses and says so by returning false; requestBack reports
        // nothing, so the page count is checked after it.
        QVERIFY(!m_stack->pop());
        QCOMPARE(m_stack->pageCount(), 1);
        m_stack->requestBack();
        QCOMPARE(m_stack->pageCount(), 1);
    }

    void replaceAllEndsEveryRouteWithoutAResult()
    {
        auto pushed = std::make_shared<Outcome>();
        auto dialog = std::make_shared<Outcome>();
        QPointer<QWidget> second = page(QStringLiteral("second"));
        await(m_stack->push(second), pushed);
        await(showDialog(*m_stack, new AlertDialog(QStringLiteral("Sigur?"))), dialog);
        // Dialogs count towards the depth: first, second and the alert make 3.
        QCOMPARE(m_stack->depth(), 3);

        QWidget *login = page(QStringLiteral("login"));
        m_stack->replaceAll(login);
        QCOMPARE(m_stack->depth(), 1);
        QCOMPARE(m_stack->currentPage(), login);
        // Both waiters must be resumed, even though nobody gave a result; otherwise their
        // coroutines would stay suspended for good.
        QTRY_VERIFY(pushed->done && dialog->done);
        QVERIFY(!pushed->result.isValid());
        QVERIFY(!dialog->result.isValid());
        QTRY_VERIFY(!second);
    }

    void aRouteUnderTheTopClosesByItself()
    {
        auto outcome = std::make_shared<Outcome>();
        auto *dialog = new AlertDialog(QStringLiteral("Apel"));
        // The last argument makes the dialog one that neither the scrim nor a back request
        // dismisses.
        await(showDialog(*m_stack, dialog, false), outcome);
        m_stack->push(page(QStringLiteral("third")));
        // The dialog sits under the third page; closing it leaves the pages alone.
        QVERIFY(m_stack->close(dialog, 7));
        // An unfinished outcome holds an invalid QVariant, which reads as 0, so 7 can only show up
        // once the waiter has resumed.
        QTRY_COMPARE(outcome->result.toInt(), 7);
        QCOMPARE(m_stack->currentPage()->objectName(), QStringLiteral("third"));
        // First, dialog and third made 3; only the dialog has left.
        QCOMPARE(m_stack->depth(), 2);
    }

    void whatArrivesWaitsUnderARouteKeptOnTop_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::newRow("a page") << false;
        QTest::newRow("a dialog that cannot be dismissed") << true;
    }

    void whatArrivesWaitsUnderARouteKeptOnTop()
    {
        QFETCH(bool, dialog);
        auto *held = new AlertDialog(QStringLiteral("Apel"));
        QPushButton *answer = held->addButton(QStringLiteral("Intră"), ButtonVariant::filled);
        showDialog(*m_stack, held, false);
        // Applies to a route already on the stack, so the dialog is shown first.
        m_stack->keepOnTop(held);
        QWidget *arrived = page(QStringLiteral("arrived"));
        if (dialog)
            showDialog(*m_stack, arrived, false);
        else
            m_stack->push(arrived);

        // The newcomer was added last, yet it must take neither the top place, nor the focus, nor
        // the pointer.
        QCOMPARE(m_stack->topRoute(), held);
        QVERIFY(held->isVisible());
        QVERIFY(held->isAncestorOf(QApplication::focusWidget()));
        // Back is aimed at the held dialog, which ignores it; the route waiting underneath must
        // not be closed in its place.
        m_stack->requestBack();
        QVERIFY(m_stack->contains(arrived));
        // Still the one under the pointer.
        const QPoint centre = answer->rect().center();
        // Hit-tests the button's centre in window coordinates; if the newcomer lay above the
        // dialog, childAt would return one of its widgets.
        QCOMPARE(m_window->childAt(answer->mapTo(m_window.get(), centre)), answer);

        QVERIFY(m_stack->close(held));
        QCOMPARE(m_stack->topRoute(), arrived);
        QVERIFY(arrived->isVisible());
        // Once it has gone, routes stack as before.
        QWidget *next = page(QStringLiteral("next"));
        m_stack->push(next);
        QCOMPARE(m_stack->topRoute(), next);
    }

    void dismissibleDialogsCloseOnTheScrimAndOnBack_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("dismissible") << true;
        QTest::newRow("not dismissible") << false;
    }

    void dismissibleDialogsCloseOnTheScrimAndOnBack()
    {
        QFETCH(bool, dismissible);
        // Each row tries both ways out on the same stack: pass 0 clicks the scrim, pass 1 presses
        // Escape. Every pass ends with its dialog closed, so the second starts from the first page
        // again.
        for (int way = 0; way < 2; ++way) {
            auto outcome = std::make_shared<Outcome>();
            auto *dialog = new AlertDialog(QStringLiteral("Sigur?"));
            // The third argument is the value the route ends with when this button is clicked.
            dialog->addAction(QStringLiteral("Da"), ButtonVariant::filled, true);
            await(showDialog(*m_stack, dialog, dismissible), outcome);
            // Lets the event loop show and place the dialog before input is sent to it.
            QTest::qWait(20);
            if (way == 0)
                QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTest::qWait(20);
            // A dialog that stays open gives nothing to wait for, so both cases are read after the
            // same fixed wait.
            QCOMPARE(outcome->done, dismissible);
            if (dismissible) {
                QVERIFY(!outcome->result.isValid());
            } else {
                QCOMPARE(m_stack->topRoute(), dialog);
                // The refused dialog must still work: its only button closes it with true.
                QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
                QTRY_VERIFY(outcome->done);
                QCOMPARE(outcome->result, QVariant(true));
            }
        }
    }

    // The third row names no button: it stands for a click outside, which has to count as no.
    void yesNoQuestion_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << QStringLiteral("Ieși") << true;
        QTest::newRow("no") << QStringLiteral("Rămân") << false;
        QTest::newRow("click outside") << QString() << false;
    }

    void yesNoQuestion()
    {
        QFETCH(QString, ending);
        QFETCH(bool, answer);
        auto result = std::make_shared<std::optional<bool>>();
        // Gives back only a task and not the dialog, so the test finds the buttons through the
        // stack by their labels.
        awaitAnswer(askYesNo(*m_stack, QStringLiteral("Ieși din cont?"), QStringLiteral("Text"),
                             QStringLiteral("Rămân"), QStringLiteral("Ieși")),
                    result);
        QTest::qWait(20);
        if (ending.isEmpty()) {
            // Sent to the native window rather than to a widget, so Qt itself finds what lies
            // under the point near the corner, outside the dialog.
            QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            const auto buttons = m_stack->findChildren<QPushButton *>();
            const auto it = std::find_if(buttons.begin(), buttons.end(),
                                         [&](QPushButton *b) { return b->text() == ending; });
            QVERIFY(it != buttons.end());
            QTest::mouseClick(*it, Qt::LeftButton);
        }
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, answer);
    }

    // Labels are never cut: buttons that do not fit side by side stand one under another.
    void dialogButtonsFitTheirLabels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("420") << 420 << false;
        QTest::newRow("600") << 600 << true;
    }

    void dialogButtonsFitTheirLabels()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        // The buttons' real sizes come with the theme.
        Brand::apply(Brand::theme());
        m_window->resize(width, 700);
        m_stack->resize(width, 700);
        auto *dialog = new AlertDialog(QStringLiteral("Versiunea 2.1.0 e disponibilă"));
        dialog->setText(QStringLiteral("Noutăți: apelurile sună mai repede."));
        QPushButton *later =
            dialog->addAction(QStringLiteral("Mai târziu"), ButtonVariant::text, 0);
        QPushButton *now =
            dialog->addAction(QStringLiteral("Actualizează acum"), ButtonVariant::filled, 1);
        showDialog(*m_stack, dialog);
        QTRY_VERIFY(now->isVisible());
        // Runs the pending layout work, so that the geometry read below is final.
        QCoreApplication::processEvents();
        for (QPushButton *button : {later, now})
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        // Two buttons share a row when their vertical ranges overlap. Ranges 10 to 49 and 10 to 49
        // do; with 10 to 49 and 58 to 97 the second comparison fails, since 58 is greater than 49.
        const bool sameRow = later->geometry().top() <= now->geometry().bottom() &&
                             now->geometry().top() <= later->geometry().bottom();
        QCOMPARE(sameRow, sideBySide);
        // The main action stays on top when they stack.
        if (!sideBySide)
            QVERIFY(now->y() < later->y());
        QVERIFY(now->geometry().bottom() < dialog->height());
    }

    void keyboardStaysInTheDialog()
    {
        auto *field = m_stack->findChild<QLineEdit *>(QStringLiteral("first_field"));
        field->setFocus();
        auto *dialog = new AlertDialog(QStringLiteral("Sigur?"));
        QPushButton *yes = dialog->addAction(QStringLiteral("Da"), ButtonVariant::filled, true);
        showDialog(*m_stack, dialog);
        QTRY_COMPARE(QApplication::focusWidget(), yes);
        // Tries to pull the focus to a field beneath the dialog. The next check does not wait, so
        // the focus must be back on the button by the time setFocus returns.
        field->setFocus();
        QCOMPARE(QApplication::focusWidget(), yes);
        m_stack->close(dialog);
        // The field that had the focus gets it back.
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }

    void bottomSheetAnswersThroughItsContent()
    {
        auto outcome = std::make_shared<Outcome>();
        auto *content = new QPushButton(QStringLiteral("Alege"));
        // The content closes its own route through a static call that starts from the widget, so
        // it needs no pointer to the stack. With the button as context, the connection ends when
        // the button is deleted.
        connect(content, &QPushButton::clicked, content,
                [content] { ScreenStack::closeRouteOf(content, QStringLiteral("ales")); });
        await(showBottomSheet(*m_stack, content), outcome);
        QTest::qWait(20);
        // The sheet rests on the bottom edge.
        QCOMPARE(content->parentWidget()->geometry().bottom(), m_stack->height() - 1);
        QTest::mouseClick(content, Qt::LeftButton);
        QTRY_COMPARE(outcome->result.toString(), QStringLiteral("ales"));
    }

    void backRequestsAskThePageFirst()
    {
        auto *aware = new BackAwarePage;
        m_stack->push(aware);
        m_stack->requestBack();
        QCOMPARE(aware->requests, 1);
        QCOMPARE(m_stack->currentPage(), aware);
        // The same page now declines, so the request goes on to the stack, which closes the page.
        aware->consume = false;
        m_stack->requestBack();
        QCOMPARE(m_stack->currentPage()->objectName(), QStringLiteral("first"));
    }

    void messagesShowInTurnForTheirDuration()
    {
        MessageBar *bar = m_stack->messageBar();
        // Both spies are set up before the first message, because that one shows at once.
        QSignalSpy shown(bar, &MessageBar::messageShown);
        QSignalSpy hidden(bar, &MessageBar::messageHidden);
        m_stack->showMessage(QStringLiteral("întâi"), 2000ms);
        m_stack->showMessage(QStringLiteral("apoi"), 2000ms);
        QCOMPARE(bar->currentText(), QStringLiteral("întâi"));
        QVERIFY(bar->isVisible());
        // Still within the 2000 ms of the first message, so nothing may have been hidden and the
        // second must be waiting.
        QTest::qWait(1500);
        QCOMPARE(hidden.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(bar->currentText(), QStringLiteral("apoi"), 3000);
        QCOMPARE(hidden.count(), 1);
        QTest::mouseClick(bar, Qt::LeftButton);
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(shown.count(), 2);
    }

    void navigatorKeyFollowsItsStack()
    {
        // Without a stack every call returns false, and a page passed to replaceAll is deleted at
        // once, so the caller never has to clean it up.
        NavigatorKey key;
        QVERIFY(!key.hasStack());
        QPointer<QWidget> orphan = new QWidget;
        QVERIFY(!key.replaceAll(orphan));
        QVERIFY(!orphan);
        QVERIFY(!key.showMessage(QStringLiteral("x"), 1000ms));

        key.attach(m_stack);
        QVERIFY(key.hasStack());
        QVERIFY(key.hasScreen());
        QWidget *login = page(QStringLiteral("login"));
        QVERIFY(key.replaceAll(login));
        QCOMPARE(m_stack->currentPage(), login);
        QVERIFY(key.showMessage(QStringLiteral("Sesiunea a expirat."), 1000ms));

        // Created after attach, so the single signal it counts comes from the stack's destruction.
        QSignalSpy changed(&key, &NavigatorKey::stackChanged);
        m_window.reset();
        QVERIFY(!key.hasStack());
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_MAIN(ScreenStackTest)
#include "test_screen_stack.moc"
