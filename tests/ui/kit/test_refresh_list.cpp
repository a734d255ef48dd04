/*
 * Tests refreshing by pull or key, and replacing the items of a RefreshList inside a real window.
 * init builds a fresh window with a scrolling list for each test and gives it a refresh coroutine
 * that waits on a Gate. A test starts a refresh by mouse or keyboard, looks at the state while it
 * hangs, then opens the gate and waits for the list to settle.
 */
#include "kit/motion.h"
#include "kit/refresh_indicator.h"
#include "kit/refresh_list.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

using namespace velmora;

// A refresh the test finishes when it wants.
class Gate : public QObject
{
    Q_OBJECT

public:
    // Counts how often the refresh callback was entered, so a test can tell an ignored request
    // from one still running.
    int started = 0;
    void open() { emit opened(); }

signals:
    void opened();
};

class RefreshListTest : public QObject
{
    Q_OBJECT

private:
    // Owns the whole widget tree. m_list and m_item point into it and are valid only until
    // cleanup, or until a test replaces the items.
    std::unique_ptr<QWidget> m_window;
    RefreshList *m_list = nullptr;
    QPushButton *m_item = nullptr;
    std::unique_ptr<Gate> m_gate;

    // A drag with the left button, in small steps, as a hand makes it.
    void drag(QPoint from, int distance)
    {
        // Events go to the window rather than to a widget, so Qt itself picks the receiver, as
        // with a real mouse.
        QWindow *window = m_window->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        // Moves stop at the last multiple of 8 and the release covers the rest: for a distance of
        // 100 the last move is at 96.
        for (int moved = 8; moved <= distance; moved += 8)
            QTest::mouseMove(window, from + QPoint(0, moved));
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(0, distance));
    }

    // Worked out at each call, because the item's place in the window changes with scrolling.
    QPoint itemCentre() const { return m_item->mapTo(m_window.get(), m_item->rect().center()); }

private slots:
    void init()
    {
        // Set before the list is built, so no test has to step through animations; cleanup removes
        // the override again.
        Motion::setReducedOverride(true);
        m_gate = std::make_unique<Gate>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 480);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_list = new RefreshList;
        layout->addWidget(m_list);
        m_item = new QPushButton(QStringLiteral("Notificarea 1"));
        m_item->setFixedHeight(60);
        m_list->contentLayout()->insertWidget(0, m_item);
        for (int i = 0; i < 20; ++i) {
            auto *filler = new QWidget;
            filler->setFixedHeight(60);
            // Inserting at 1 keeps m_item on top. With it there are 21 items of 60, at least 1260
            // high in a 480-high window, so the list can scroll.
            m_list->contentLayout()->insertWidget(1, filler);
        }
        Gate *gate = m_gate.get();
        m_list->setOnRefresh([gate]() -> QCoro::Task<> {
            // Counted before the coroutine suspends, so a test can read it right after the
            // gesture. The co_await then holds the refresh open until the gate emits opened.
            ++gate->started;
            co_await qCoro(gate, &Gate::opened);
        });
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // The window goes first: the list's callback holds a bare pointer to the gate, which
        // therefore has to outlive the list.
        m_window.reset();
        m_gate.reset();
        Motion::setReducedOverride(std::nullopt);
    }

    void replacingTheItemsKeepsThePlace()
    {
        QScrollBar *bar = m_list->verticalScrollBar();
        // The 25 new items are at least 1500 high, so offset 300 still exists after the replace.
        bar->setValue(300);
        const auto fill = [](QVBoxLayout *layout) {
            for (int i = 0; i < 25; ++i) {
                auto *item = new QWidget;
                item->setObjectName(QStringLiteral("new_item"));
                item->setFixedHeight(60);
                layout->addWidget(item);
            }
        };
        m_list->replaceItems(fill);
        QCOMPARE(bar->value(), 300);
        // The old items go at once and are deleted when control returns to the loop.
        const QPointer<QPushButton> old(m_item);
        QVERIFY(old->isHidden());
        QTRY_VERIFY(!old);
        // The name set in fill separates the new items from whatever else the content holds.
        const auto items = m_list->content()->findChildren<QWidget *>(QStringLiteral("new_item"));
        QCOMPARE(items.size(), 25);
        QVERIFY(items.at(0)->isVisible());
    }

    void aLongListShowsItsFirstItemsAtOnceAndTheRestAfter()
    {
        QScrollBar *bar = m_list->verticalScrollBar();
        const auto entries = [](const QString &name, int count) {
            QList<RefreshList::Entry> list;
            for (int i = 0; i < count; ++i) {
                // The name is captured by value: factories of later batches run after this helper
                // has returned, when a reference would no longer be valid.
                list.append({i > 0 ? 4 : 0, [name, i] {
                                 auto *item = new QWidget;
                                 item->setObjectName(name + QString::number(i));
                                 item->setFixedHeight(60);
                                 return item;
                             }});
            }
            return list;
        };
        const auto made = [this](const QString &name) {
            QStringList names;
            for (QWidget *child : m_list->content()->findChildren<QWidget *>()) {
                // Replaced items are hidden first and deleted later, so hidden children must not
                // count as present.
                if (child->objectName().startsWith(name) && !child->isHidden())
                    names.append(child->objectName());
            }
            return names;
        };
        m_list->replaceEntries(entries(QStringLiteral("a"), 200), 30);
        // Checked before control returns to the event loop: 30 items exist at once and the other
        // 170 are pending. The wait below lets the remaining batches arrive.
        QCOMPARE(made(QStringLiteral("a")).size(), 30);
        QCOMPARE(m_list->pendingEntries(), 170);
        QTRY_COMPARE(m_list->pendingEntries(), 0);
        QCOMPARE(made(QStringLiteral("a")).size(), 200);
        QCOMPARE(made(QStringLiteral("a")).last(), QStringLiteral("a199"));

        // Far down a long list, a replace comes back there once the list is long enough again.
        bar->setValue(8000);
        m_list->replaceEntries(entries(QStringLiteral("c"), 200), 30);
        QTRY_COMPARE(m_list->pendingEntries(), 0);
        QCOMPARE(bar->value(), 8000);

        // A replace while batches are still to come drops them.
        m_list->replaceEntries(entries(QStringLiteral("b"), 200), 30);
        // This runs without returning to the event loop in between, so most of the "b" entries are
        // still pending.
        m_list->replaceItems([](QVBoxLayout *layout) { layout->addWidget(new QWidget); });
        QCOMPARE(m_list->pendingEntries(), 0);
        // Gives a batch that was not dropped the time to show up.
        QTest::qWait(50);
        QVERIFY(made(QStringLiteral("b")).isEmpty());
    }

    void pullingPastTheThresholdRefreshes()
    {
        QSignalSpy clicks(m_item, &QPushButton::clicked);
        QSignalSpy finished(m_list, &RefreshList::refreshFinished);
        // The drag starts on an item: it must not count as a click on it.
        drag(itemCentre(), m_list->threshold() + 16);
        QCOMPARE(m_gate->started, 1);
        QVERIFY(m_list->isRefreshing());
        QVERIFY(m_list->indicator()->isVisible());
        QVERIFY(m_list->indicator()->isSpinning());
        QCOMPARE(clicks.count(), 0);
        // Beside sending no click, the button must not stay drawn as pressed once the pull has
        // taken over.
        QVERIFY(!m_item->isDown());

        m_gate->open();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!m_list->isRefreshing());
        QVERIFY(!m_list->indicator()->isVisible());
    }

    void aShortPullOrATapDoesNot()
    {
        QSignalSpy clicks(m_item, &QPushButton::clicked);
        // Half the threshold moves the list but must not start a refresh when the button is
        // released.
        drag(itemCentre(), m_list->threshold() / 2);
        QCOMPARE(m_gate->started, 0);
        QTRY_VERIFY(!m_list->indicator()->isVisible());
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, itemCentre());
        // The spy has listened since before the drag, so 1 means that the short pull gave no click
        // and the tap still works after it.
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(m_gate->started, 0);
    }

    void noPullUnlessScrolledToTheTop()
    {
        m_list->verticalScrollBar()->setValue(200);
        // Farther than the threshold, so the scroll position is what prevents the refresh.
        drag(QPoint(200, 100), m_list->threshold() + 40);
        QCOMPARE(m_gate->started, 0);
    }

    void keysRefreshAsWellButOnlyOnce_data()
    {
        QTest::addColumn<QKeyCombination>("keys");
        QTest::newRow("F5") << QKeyCombination(Qt::Key_F5);
        QTest::newRow("Ctrl+R") << QKeyCombination(Qt::ControlModifier, Qt::Key_R);
    }

    void keysRefreshAsWellButOnlyOnce()
    {
        QFETCH(QKeyCombination, keys);
        // The keys are sent to the window, not to the list, so the window has to be active for
        // them to count.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window.get(), keys.key(), keys.keyboardModifiers());
        QCOMPARE(m_gate->started, 1);
        // A second request while the first runs is ignored.
        QTest::keyClick(m_window.get(), keys.key(), keys.keyboardModifiers());
        // A pull is refused as well while a refresh started by key is running: the count stays at
        // 1.
        drag(itemCentre(), m_list->threshold() + 16);
        QCOMPARE(m_gate->started, 1);
        m_gate->open();
        // Lets the refresh finish, so cleanup does not tear down a list that is still waiting.
        QTRY_VERIFY(!m_list->isRefreshing());
    }

    void aHiddenListIgnoresTheKeys()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The window stays active and gets the same key as before, so the hidden list is the only
        // difference.
        m_list->hide();
        QTest::keyClick(m_window.get(), Qt::Key_F5);
        QCOMPARE(m_gate->started, 0);
    }
};

QTEST_MAIN(RefreshListTest)
#include "test_refresh_list.moc"
