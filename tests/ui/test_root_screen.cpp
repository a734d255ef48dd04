/*
 * Puts a real RootScreen on a screen stack and checks its tabs, page reloads, back handling,
 * keyboard use, layout and sign-out. showRoot() saves a user when a role is given, builds the
 * screen's services from lambdas that count or store what the screen asks for, and waits until the
 * profile has loaded. The tests then act on the navigation bar or the stack and read those
 * counters, which init() clears. Nothing scheduled runs by itself: a delayed job is kept in
 * m_scheduled until a test calls it. The sign-out tests use a real login instead of a saved role.
 */
#include "core/accounts.h"
#include "core/api_client.h"
#include "core/app_config.h"
#include "core/session.h"
#include "elements/brand_stage.h"
#include "kit/navigation_bar.h"
#include "kit/screen_stack.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"
#include "screen_fixture.h"
#include "screens/root_screen.h"
#include "test_keychain.h"

#include "sim/platform_simulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

// Lets a list of tabs be stored in a test data column and fetched again. The macro specializes a
// Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<RootTab>)

namespace {

// Stands in for a web page's own history: so many steps back, then nowhere to go.
struct FakeHistory
{
    int depth = 0;
    // Counts the requests, including those that found no step left, so it can exceed the depth
    // that was set.
    int asked = 0;
};

// Takes one step back and tells whether there was one. With a depth of 2, three calls give true,
// true and false, and `asked` ends at 3. The pointer is used inside a coroutine, so the history
// must outlive it; the ones used here are members of the test. The body never suspends.
QCoro::Task<bool> stepBack(FakeHistory *history)
{
    ++history->asked;
    if (history->depth == 0)
        co_return false;
    --history->depth;
    co_return true;
}

} // namespace

// The root screen on a real screen stack, with the real session and keychain, against the
// simulator; the web pages are stand-ins with a history of their own.
class RootScreenTest : public QObject, private test::ScreenFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startSimulator()); }

    void init()
    {
        startClient();
        // A fresh signal for each test, since one that was already set would let the update check
        // be scheduled straight away. showRoot() passes the bare pointer on, so it must exist
        // before the screen is built.
        m_intro = std::make_unique<IntroDone>();
        m_reloads.clear();
        m_cookiesDeleted = 0;
        m_settingsOpened = 0;
        m_loginShown = 0;
        m_updateChecks = 0;
        m_scheduled.clear();
        m_quizHistory = {};
        // Drops the callback that the previous test's quiz page left behind, which may refer to a
        // root screen that no longer exists.
        m_quizLogout = {};
    }

    void cleanup() { endTest(); }

    void tabsFollowTheRole_data()
    {
        using T = RootTab;
        QTest::addColumn<QString>("role");
        QTest::addColumn<QList<RootTab>>("tabs");
        QTest::addColumn<QStringList>("labels");
        const QList<T> child{T::home, T::quiz, T::arena, T::notifications};
        const QStringList childLabels{"Acasă", "Quiz", "Arena", "Notificări"};
        QTest::newRow("instructor")
            << "instructor" << QList<T>{T::home, T::team, T::arena, T::notifications}
            << QStringList{"Acasă", "Echipa", "Arena", "Notificări"};
        // A role that is not known gets the child's tabs, and so does an empty one. Empty is not
        // null here: showRoot() skips saving a user only for a null role, so this row does store a
        // user whose role is "".
        QTest::newRow("unknown") << "JANITOR" << child << childLabels;
        QTest::newRow("empty") << "" << child << childLabels;
        QTest::newRow("parent") << "PARENT" << QList<T>{T::home, T::notifications}
                                << QStringList{"Acasă", "Notificări"};
    }

    void tabsFollowTheRole()
    {
        QFETCH(QString, role);
        QFETCH(QList<RootTab>, tabs);
        QFETCH(QStringList, labels);
        RootScreen *root = showRoot(role);
        QVERIFY(root->profile());
        QCOMPARE(root->tabs(), tabs);
        NavigationBar *bar = root->navigationBar();
        QCOMPARE(bar->count(), labels.size());
        for (int index = 0; index < labels.size(); ++index)
            QCOMPARE(bar->button(index)->text(), labels.at(index));
        QCOMPARE(root->currentTab(), RootTab::home);
        QVERIFY(root->page(RootTab::home));
        // Only the first page is built at the start. The others are made when they are first
        // chosen, so page() returns null for them until then. Index 1 exists in each row, as the
        // shortest list has two tabs.
        QVERIFY(!root->page(tabs.at(1)));
    }

    void parentBadgeCounts()
    {
        RootScreen *root = showRoot(QStringLiteral("PARENT"));
        QVERIFY(root->profile());
        root->setUnread(12);
        QCOMPARE(root->unreadCount(), 12);
        // A parent has just two tabs, so button 1 is the notifications here, whereas for a child
        // it is the quiz.
        root->navigationBar()->button(1)->click();
        QCOMPARE(root->currentTab(), RootTab::notifications);
        QVERIFY(root->page(RootTab::notifications)->isVisible());
        QVERIFY(!root->page(RootTab::home)->isVisible());
        saveShot(QStringLiteral("root_parent.png"));
    }

    void choosingATabAgainReloadsIt()
    {
        RootScreen *root = showRoot(QStringLiteral("PATHFINDER"));
        QVERIFY(root->profile());
        saveShot(QStringLiteral("root_child.png"));
        QAbstractButton *home = root->navigationBar()->button(0);
        home->click();
        home->click();
        // Home is already the current tab, so both clicks count as choosing it again: two clicks,
        // two reloads. Opening the screen added none.
        QCOMPARE(m_reloads, (QList<RootTab>{RootTab::home, RootTab::home}));
        root->navigationBar()->button(1)->click(); // quiz: built once, kept, never reloaded
        QWidget *quiz = root->page(RootTab::quiz);
        QVERIFY(quiz);
        // A page loads itself when it is built; only later choices reload it.
        root->navigationBar()->button(3)->click();
        // The first visit to the notifications builds the page, so the list still has its two
        // entries. The second visit, after a detour through the quiz, adds the third. The quiz
        // adds none either time.
        QCOMPARE(m_reloads, (QList<RootTab>{RootTab::home, RootTab::home}));
        root->navigationBar()->button(1)->click();
        QCOMPARE(root->page(RootTab::quiz), quiz);
        root->navigationBar()->button(3)->click();
        QCOMPARE(m_reloads, (QList<RootTab>{RootTab::home, RootTab::home, RootTab::notifications}));
    }

    void theTeamTabIsNeverReloaded()
    {
        RootScreen *root = showRoot(QStringLiteral("TEAM_LEADER"));
        QVERIFY(root->profile());
        QAbstractButton *team = root->navigationBar()->button(1);
        team->click();
        team->click();
        root->navigationBar()->button(0)->click();
        team->click();
        QCOMPARE(root->currentTab(), RootTab::team);
        // The team tab is chosen three times and leaves no entry. The single one comes from going
        // back to home, which was built at the start and so is reloaded.
        QCOMPARE(m_reloads, QList<RootTab>{RootTab::home});
    }

    void backWalksThePageHistoryThenGoesHome()
    {
        RootScreen *root = showRoot(QStringLiteral("PATHFINDER"));
        QVERIFY(root->profile());
        // On home the screen declines the request by returning false, and leaves it to whoever
        // asked.
        QVERIFY(!root->handleBack()); // home: the default course
        // Selecting the quiz builds its page, which is also what fills m_quizLogout. Calling that
        // function before this point would throw, because it would still be empty.
        root->select(1);
        m_quizHistory.depth = 2;
        m_stack->requestBack();
        m_stack->requestBack();
        QCOMPARE(m_quizHistory.depth, 0);
        QCOMPARE(root->currentTab(), RootTab::quiz);
        m_stack->requestBack();
        // The first two requests use up the two history steps and stay on the quiz. The third is
        // still put to the page, which answers that nothing is left, and only then does the screen
        // go home. A depth of 1 on the stack shows that the root itself was not closed.
        QCOMPARE(m_quizHistory.asked, 3);
        QCOMPARE(root->currentTab(), RootTab::home);
        QCOMPARE(m_stack->depth(), 1);
        // A page that tries to sign out only brings the user home.
        root->select(1);
        m_quizLogout();
        QCOMPARE(root->currentTab(), RootTab::home);
    }

    void updateCheckWaitsForTheIntro_data()
    {
        QTest::addColumn<bool>("introEndedBefore");
        QTest::newRow("intro still playing") << false;
        QTest::newRow("intro already over") << true;
    }

    // The check must be scheduled once the intro is over, whether that happens before or after the
    // screen appears. The job is called by hand, so the test proves the 2000 ms delay without
    // waiting for it.
    void updateCheckWaitsForTheIntro()
    {
        QFETCH(bool, introEndedBefore);
        if (introEndedBefore)
            m_intro->set();
        RootScreen *root = showRoot(QStringLiteral("PATHFINDER"));
        QVERIFY(root->profile());
        if (!introEndedBefore) {
            QVERIFY(m_scheduled.isEmpty());
            m_intro->set();
        }
        // The intro is reported as over a second time in both rows. The size of 1 below shows that
        // this schedules no second check.
        m_intro->set();
        QCOMPARE(m_scheduled.size(), 1);
        QCOMPARE(m_scheduled.first().first, std::chrono::milliseconds(2000));
        QCOMPARE(m_updateChecks, 0);
        m_scheduled.first().second();
        QCOMPARE(m_updateChecks, 1);
        QCOMPARE(m_updateContext, static_cast<QWidget *>(root));
    }

    void railOrBarByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rail");
        QTest::newRow("420") << 420 << false;
        QTest::newRow("999") << 999 << false;
        // The switch to a rail happens at exactly 1000, with 999 still a bar, so these two rows
        // pin down the edge.
        QTest::newRow("1000") << 1000 << true;
        QTest::newRow("1920") << 1920 << true;
    }

    void railOrBarByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, rail);
        RootScreen *root = showRoot(QStringLiteral("PARENT"), width);
        QVERIFY(root->profile());
        NavigationBar *bar = root->navigationBar();
        QCOMPARE(bar->isRail(), rail);
        const QRect place = bar->geometry();
        if (rail) {
            // Down the left edge, the destinations one under another.
            QCOMPARE(place.topLeft(), QPoint(0, 0));
            QCOMPARE(place.height(), root->height());
            QVERIFY(bar->button(1)->y() > bar->button(0)->y());
            QCOMPARE(bar->button(1)->x(), bar->button(0)->x());
        } else {
            // QRect::bottom() is the last row inside the rectangle, so a bar that touches the
            // lower edge ends at height - 1.
            QCOMPARE(place.bottom(), root->height() - 1);
            QCOMPARE(place.width(), root->width());
            QVERIFY(bar->button(1)->x() > bar->button(0)->x());
        }
        // Growing the window past the threshold turns the bar into a rail, and back.
        m_stack->resize(rail ? 800 : 1400, 800);
        QTRY_COMPARE(bar->isRail(), !rail);
    }

    // The keyboard starts in the page: the first Tab reaches the page's control, not the tabs.
    void tabReachesThePageBeforeTheTabs()
    {
        RootScreen *root = showRoot(QStringLiteral("PATHFINDER"));
        QVERIFY(root->profile());
        // Key events are sent to the widget that has the focus, so the test first waits until
        // there is one. A null widget here would make keyClick() fail.
        QTRY_VERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("page_control"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), root->navigationBar()->button(0));
    }

    void keysChooseSectionsAndTheTitleFollows()
    {
        RootScreen *root = showRoot(QStringLiteral("PATHFINDER"));
        QVERIFY(root->profile());
        QCOMPARE(m_stack->title(), QStringLiteral("Acasă"));
        root->navigationBar()->button(0)->setFocus();
        // Ctrl with a digit counts from one: Ctrl+2 chooses the tab at index 1, which is the quiz
        // for this role.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
        QTRY_COMPARE(root->currentTab(), RootTab::quiz);
        QCOMPARE(m_stack->title(), QStringLiteral("Quiz"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier);
        QTRY_COMPARE(m_settingsOpened, 1);
        QCOMPARE(root->currentTab(), RootTab::home);
        QCOMPARE(m_stack->title(), QStringLiteral("Acasă"));
    }

    void signOut_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("byKey");
        // The "answer" column is the visible text of the button and is also compared to decide
        // what to expect, so it must match the dialog's wording to the letter.
        QTest::newRow("stay") << "Rămân" << false;
        QTest::newRow("leave") << "Ieși" << false;
        // Escape answers no, Enter the default: the filled button, which has the keyboard.
        QTest::newRow("stay by Escape") << "Rămân" << true;
        QTest::newRow("leave by Enter") << "Ieși" << true;
    }

    void signOut()
    {
        QFETCH(QString, answer);
        QFETCH(bool, byKey);
        const auto account = m_sim.accounts().at(0);
        // login() returns an optional error, so std::nullopt means success.
        QCOMPARE(QCoro::waitFor(m_app.api->login(account.email, account.password, false)),
                 std::nullopt);
        // Read before signing out, to be compared twice later: with the device the simulator was
        // told about, and with the identifier that must survive the sign-out.
        const QString device = QCoro::waitFor(m_app.session->deviceId());
        // An empty initializer makes a null role, so showRoot() leaves the session alone. Passing
        // a role would save another user over the account that has just signed in.
        RootScreen *root = showRoot({});
        QVERIFY(root->profile());
        root->logout();
        QPushButton *button = nullptr;
        // The single "=" is meant: the macro evaluates the expression again until findButton()
        // returns a button, and the last result stays in `button`.
        QTRY_VERIFY(button = findButton(answer));
        QVERIFY(findButton(QStringLiteral("Rămân")));
        if (byKey) {
            QCOMPARE(QApplication::focusWidget(), findButton(QStringLiteral("Ieși")));
            const bool leave = answer == QStringLiteral("Ieși");
            QTest::keyClick(QApplication::focusWidget(), leave ? Qt::Key_Return : Qt::Key_Escape);
        } else {
            button->click();
        }
        const bool leaves = answer == QStringLiteral("Ieși");
        if (leaves) {
            QTRY_COMPARE(m_loginShown, 1);
            QCOMPARE(m_sim.loggedOutDevices(), QStringList{device});
            QVERIFY(!QCoro::waitFor(m_app.session->isLoggedIn()));
            QCOMPARE(m_cookiesDeleted, 1);
            // The device keeps its identifier.
            QCOMPARE(QCoro::waitFor(m_app.session->deviceId()), device);
        } else {
            // Nothing is expected to happen, so there is nothing to poll for. The wait gives a
            // wrong sign-out time to show before the checks.
            QTest::qWait(200);
            QCOMPARE(m_loginShown, 0);
            QVERIFY(m_sim.loggedOutDevices().isEmpty());
            QVERIFY(QCoro::waitFor(m_app.session->isLoggedIn()));
        }
    }

    void signOutIsBestEffortOffline()
    {
        const auto account = m_sim.accounts().at(0);
        QCOMPARE(QCoro::waitFor(m_app.api->login(account.email, account.password, false)),
                 std::nullopt);
        // Nothing listens on port 1.
        m_app.api = std::make_unique<ApiClient>(QStringLiteral("127.0.0.1:1"), *m_app.session,
                                                *m_app.accounts);
        RootScreen *root = showRoot({});
        QVERIFY(root->profile());
        root->logout();
        QPushButton *leave = nullptr;
        QTRY_VERIFY(leave = findButton(QStringLiteral("Ieși")));
        leave->click();
        QTRY_COMPARE(m_loginShown, 1);
        // The failed request must not be reported: the login screen opens without a notice, and
        // the local session is cleared just the same.
        QCOMPARE(m_loginNotice, QString());
        QVERIFY(!QCoro::waitFor(m_app.session->isLoggedIn()));
    }

private:
    RootScreen *showRoot(const QString &role, int width = 1200)
    {
        // A null role means that the session should be used as it is; any other role, even an
        // empty one, is saved with a fixed user first. The save is awaited, so the screen finds
        // the user when it loads the profile.
        if (!role.isNull())
            QCoro::waitFor(
                m_app.session->saveUser(QStringLiteral("a@b.ro"), 7, QStringLiteral("Ana"), role));
        RootScreen::Services services{
            *m_app.session,
            *m_app.api,
            [this](WebTarget target, std::function<void()> onLogout) {
                // Targets other than the quiz share the arena's history. The history is captured
                // as a pointer to a member, so it stays valid for as long as the test object
                // lives.
                FakeHistory *history = target == WebTarget::quiz ? &m_quizHistory : &m_arenaHistory;
                if (target == WebTarget::quiz)
                    m_quizLogout = onLogout;
                return RootWebTab{new QLabel(target.key()),
                                  [history] { return stepBack(history); }};
            },
            [this](RootTab tab, RootPageActions) {
                // A page with a control of its own, for the keyboard's way through the shell.
                auto *page = new QLabel(QStringLiteral("page"));
                auto *control = new QPushButton(QStringLiteral("control"), page);
                control->setObjectName(QStringLiteral("page_control"));
                // The reload callback notes its own tab, which is how m_reloads shows both which
                // pages were reloaded and in what order.
                return RootPage{page, [this, tab] { m_reloads.append(tab); },
                                [this] { ++m_settingsOpened; }};
            },
            [this] { ++m_cookiesDeleted; },
            [this](const QString &notice) {
                ++m_loginShown;
                m_loginNotice = notice;
            },
            [this](QWidget *context) {
                ++m_updateChecks;
                m_updateContext = context;
            },
            m_intro.get(),
            [this](std::chrono::milliseconds delay, QObject *, std::function<void()> run) {
                // Keeps the delay and the job instead of starting a timer, so a test decides when,
                // or whether, the job runs.
                m_scheduled.append({delay, std::move(run)});
            },
        };
        auto *root = new RootScreen(services);
        (void)QTest::qWaitForWindowActive(&show(root, {width, 800}));
        // Callers check the profile: QTRY_VERIFY cannot return a value.
        (void)QTest::qWaitFor([root] { return root->profile().has_value(); });
        return root;
    }

    QPushButton *findButton(const QString &text) const
    {
        const auto buttons = m_stack->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            // Hidden buttons are passed over, so a dialog that is not on show does not count. The
            // null returned when nothing matches lets callers poll with QTRY_VERIFY.
            if (button->text() == text && button->isVisible())
                return button;
        }
        return nullptr;
    }

    std::unique_ptr<IntroDone> m_intro;
    QList<RootTab> m_reloads;
    int m_cookiesDeleted = 0;
    int m_settingsOpened = 0;
    int m_loginShown = 0;
    QString m_loginNotice;
    int m_updateChecks = 0;
    QWidget *m_updateContext = nullptr;
    QList<QPair<std::chrono::milliseconds, std::function<void()>>> m_scheduled;
    FakeHistory m_quizHistory;
    FakeHistory m_arenaHistory;
    std::function<void()> m_quizLogout;
};

QTEST_MAIN(RootScreenTest)
#include "test_root_screen.moc"
