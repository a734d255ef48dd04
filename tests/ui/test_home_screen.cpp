#include "core/app_config.h"
#include "elements/chapter_chip.h"
#include "elements/empty_state.h"
#include "elements/glass_card.h"
#include "elements/link_row.h"
#include "elements/section_title.h"
#include "elements/stat_tile.h"
#include "elements/tag_chip.h"
#include "kit/action_grid.h"
#include "kit/icon_button.h"
#include "kit/refresh_list.h"
#include "kit/text_block.h"
#include "screen_fixture.h"
#include "screens/home_screen.h"
#include "theme/brand.h"

#include "sim/api_routes.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace velmora;

namespace {

// One call of the callback that opens pages. The comparison covers all three fields, so a missing
// id or title differs from one that is present, even if that is 0 or empty.
struct OpenedPage
{
    WebTarget::Value target;
    std::optional<qint64> id;
    std::optional<QString> title;

    bool operator==(const OpenedPage &) const = default;
};

// The nickname differs from the first name, so a greeting shows which of the two was used: "Mia"
// here, "Maria" if it fell back.
QJsonObject childUser(const QString &nickname = QStringLiteral("Mia"))
{
    return {{QStringLiteral("profile"), QStringLiteral("pathfinder")},
            {QStringLiteral("role"), QStringLiteral("PATHFINDER")},
            {QStringLiteral("nickname"), nickname},
            {QStringLiteral("first_name"), QStringLiteral("Maria")},
            {QStringLiteral("name"), QStringLiteral("Maria Popescu")}};
}

} // namespace

// The home screen on a real screen stack, signed in against the simulator; a test replaces the
// simulator's dashboard where it needs data of its own.
class HomeScreenTest : public QObject, private test::ScreenFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startSimulator()); }

    void init()
    {
        startClient();
        // Registered before each test, because a test may have put a payload or a refusal of its
        // own on the same path.
        sim::addHomeRoutes(m_sim);
        m_opened.clear();
        m_teams.clear();
        m_settings.reset();
        m_unread.clear();
        m_logouts = 0;
        // The screen asks this member for the time, so a test can move the clock without waiting.
        m_now = QDateTime::currentDateTime();
    }

    void cleanup() { endTest(); }

    // Each pair of rows is the last minute of one greeting and the first of the next: the changes
    // come at 05:00, 11:00 and 18:00, and the evening lasts past midnight until 04:59.
    void greetingFollowsTheLocalHour_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("04:59") << QTime(4, 59) << QStringLiteral("Bună seara");
        QTest::newRow("05:00") << QTime(5, 0) << QStringLiteral("Bună dimineața");
        QTest::newRow("10:59") << QTime(10, 59) << QStringLiteral("Bună dimineața");
        QTest::newRow("11:00") << QTime(11, 0) << QStringLiteral("Bună ziua");
        QTest::newRow("17:59") << QTime(17, 59) << QStringLiteral("Bună ziua");
        QTest::newRow("18:00") << QTime(18, 0) << QStringLiteral("Bună seara");
    }

    void greetingFollowsTheLocalHour()
    {
        QFETCH(QTime, time);
        QFETCH(QString, greeting);
        // Set before the screen is opened, since the greeting is worked out from it; the date
        // stays today's.
        m_now.setTime(time);
        serve({{QStringLiteral("user"), childUser()}});
        HomeScreen *home = open("maria.popescu@velmora.test");
        QTRY_VERIFY(home->data());
        QCOMPARE(textOf(home, "home_greeting"), greeting + QStringLiteral(", Mia!"));
    }

    void bellShowsTheUnreadCount_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("none") << 0 << QStringLiteral("Notificări");
        QTest::newRow("three") << 3 << QStringLiteral("3 notificări necitite");
    }

    void bellShowsTheUnreadCount()
    {
        QFETCH(int, unread);
        QFETCH(QString, tooltip);
        serve({{QStringLiteral("user"), childUser()},
               {QStringLiteral("unread_notifications"), unread}});
        HomeScreen *home = open("maria.popescu@velmora.test");
        QTRY_VERIFY(home->data());
        auto *bell = home->findChild<IconButton *>(QStringLiteral("home_notifications"));
        QCOMPARE(bell->badgeCount(), unread);
        QCOMPARE(bell->toolTip(), tooltip);
        // A list with one entry: the single load reported its count once, and reported it for 0
        // too.
        QCOMPARE(m_unread, QList<int>{unread});
    }

    // Uses the simulator's own dashboard, so the expected texts change with the data that
    // addHomeRoutes() serves.
    void childDashboardFromTheSimulator()
    {
        // The simulator stamps the last quiz 2 h before its own clock, read after ours.
        m_now = m_now.addSecs(30 * 60);
        HomeScreen *home = open("maria.popescu@velmora.test");
        QTRY_VERIFY(home->data());
        saveShot(QStringLiteral("home_child.png"));
        // The application outside the screen gets the same count through the callback.
        QCOMPARE(m_unread, QList<int>{3});

        auto *room = home->findChild<GlassCard *>(QStringLiteral("home_live_room"));
        QCOMPARE(room->semanticLabel(), QStringLiteral("Intră în Arena: Recapitulare Daniel 3"));
        QVERIFY(
            texts(room).contains(QStringLiteral("Vulturii · de Ioana Dumitrescu · 5 conectați")));
        QCOMPARE(textOf(home, "home_chapters_figure"), QStringLiteral("2 din 5 învățate"));
        QCOMPARE(textOf(home, "home_team_line"),
                 QStringLiteral("Echipa Vulturii · instructor Ioana Dumitrescu"));
        const auto chips = home->findChildren<ChapterChip *>();
        QCOMPARE(chips.size(), 5);
        // A learned chapter shows a word, an unfinished one its percentage; for a screen reader
        // the sign is spelled out as "la sută".
        QCOMPARE(chips.at(0)->content().status, QStringLiteral("învățat"));
        QCOMPARE(chips.at(2)->content().status, QStringLiteral("60%"));
        QCOMPARE(chips.at(2)->accessibleName(), QStringLiteral("Daniel capitolul 3, 60 la sută"));

        QStringList values;
        // The tiles come in the order in which they were added, so the comparison fixes their
        // order as well as their values.
        for (StatTile *tile :
             home->findChild<QWidget *>(QStringLiteral("home_quiz"))->findChildren<StatTile *>())
            values.append(tile->content().value);
        QCOMPARE(values, (QStringList{"14", "83%", "3"}));
        // With the half hour added above, the quiz lies about 2 h 30 min back, which is told as 2
        // hours. Without it the gap would fall just short of two.
        QCOMPARE(textOf(home, "home_last_quiz"), QStringLiteral("Ultimul quiz: acum 2 ore"));

        // The live room, a grid card and a link each open their page through the screen.
        room->findChild<QPushButton *>(QStringLiteral("home_live_enter"))->click();
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.at(0).target, WebTarget::arenaRoom);
        // The id and title must be those of the room itself, so that the right room opens under
        // its own name.
        QCOMPARE(m_opened.at(0).id, std::optional<qint64>(4127));
        QCOMPARE(m_opened.at(0).title, std::optional<QString>("Recapitulare Daniel 3"));
    }

    // A child with nothing yet: the payload leaves out the team, the chapters and the quiz
    // figures, and each gap must have its own text.
    void childWithoutTeamOrChapters()
    {
        // A room without team and creator shows only the number connected.
        const QJsonObject room{{QStringLiteral("id"), 9},
                               {QStringLiteral("label"), QStringLiteral("Duel")},
                               {QStringLiteral("online"), 2}};
        // The same room twice, to see that each entry gets a card.
        serve({{QStringLiteral("user"), childUser()},
               {QStringLiteral("arena_live"), QJsonArray{room, room}}});
        HomeScreen *home = open("luca.ionescu@velmora.test");
        QTRY_VERIFY(home->data());
        saveShot(QStringLiteral("home_newcomer.png"));
        const auto rooms = home->findChildren<GlassCard *>(QStringLiteral("home_live_room"));
        QCOMPARE(rooms.size(), 2);
        QVERIFY(texts(rooms.at(0)).contains(QStringLiteral("2 conectați")));
        QCOMPARE(textOf(home, "home_chapters_figure"), QStringLiteral("Încă nu ai capitole"));
        QCOMPARE(textOf(home, "home_team_line"), QStringLiteral("Nu ești încă într-o echipă."));
        // Without chapters the strip isn't built at all, so a search for it finds nothing.
        QVERIFY(!home->findChild<QWidget *>(QStringLiteral("home_chapters")));
        QStringList values;
        for (StatTile *tile : home->findChildren<StatTile *>())
            values.append(tile->content().value);
        // The accuracy is a dash and not 0%, because there were no attempts to measure.
        QCOMPARE(values, (QStringList{"0", "—", "0"}));
        QCOMPARE(textOf(home, "home_last_quiz"),
                 QStringLiteral("Primul quiz te așteaptă — apasă pe „Quiz\" mai sus."));
    }

    void chapterChip_data()
    {
        QTest::addColumn<QJsonObject>("chapter");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("status");
        // Builds a chapter with both fields given; the last row writes its own object because it
        // needs them missing.
        const auto chapter = [](double progress, bool done) {
            return QJsonObject{{QStringLiteral("book"), QStringLiteral("Rut")},
                               {QStringLiteral("chapter"), 2},
                               {QStringLiteral("progress"), progress},
                               {QStringLiteral("done"), done}};
        };
        // The done flag wins over the number: 30 alone would not read "învățat".
        QTest::newRow("done is green whatever the progress")
            << chapter(30, true) << QColor(Brand::green) << QStringLiteral("învățat");
        // The chip rounds to whole percents, so 44.6 shows as 45%.
        QTest::newRow("in progress")
            << chapter(44.6, false) << QColor(Brand::gold) << QStringLiteral("45%");
        // Missing fields count as no progress and not done.
        QTest::newRow("no progress given")
            << QJsonObject{{QStringLiteral("book"), QStringLiteral("Rut")},
                           {QStringLiteral("chapter"), 2}}
            << QColor(Brand::red) << QStringLiteral("0%");
    }

    // Goes from JSON through the dashboard's parser to the chip, so it covers the defaults for
    // missing fields as well as the drawing rules.
    void chapterChip()
    {
        QFETCH(QJsonObject, chapter);
        QFETCH(QColor, color);
        QFETCH(QString, status);
        const Dashboard data =
            Dashboard::fromJson({{QStringLiteral("chapters"), QJsonArray{chapter}}});
        // value(0) gives a default chapter if the parser dropped the entry; the title check below
        // then fails instead of the access.
        const ChapterChip chip(data.chapters.value(0));
        QCOMPARE(chip.content().color, color);
        QCOMPARE(chip.content().status, status);
        QCOMPARE(chip.content().title, QStringLiteral("Rut 2"));
    }

    // Every Tab stop is a control the user can see take the keyboard; the scrollers that hold
    // them are passed by.
    void tabStopsOnlyOnControls()
    {
        HomeScreen *home = open("maria.popescu@velmora.test");
        QTRY_VERIFY(home->data());
        // Keys are sent to the widget with the focus, so there must be one before the first Tab.
        QTRY_VERIFY(QApplication::focusWidget());
        QStringList stops;
        // Twenty steps have to be enough to pass the settings button and the live room's button,
        // which are looked for at the end.
        for (int step = 0; step < 20; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            QVERIFY2(!qobject_cast<QAbstractScrollArea *>(focused),
                     qPrintable(focused->objectName()));
            QVERIFY(focused->isVisible());
            stops.append(focused->objectName());
        }
        QVERIFY(stops.contains(QStringLiteral("home_settings")));
        QVERIFY(stops.contains(QStringLiteral("home_live_enter")));
    }

    // Cards are 168 high with gaps of 12, and the width left after the gaps is shared out in whole
    // pixels. The fourth card's place shows both the column width and the wrapping.
    void gridColumnsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QRect>("fourthCard");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("height");
        // Two columns of (600 - 12) / 2 = 294. The fourth card is second in the second row, at x =
        // 294 + 12 = 306 and y = 168 + 12 = 180.
        QTest::newRow("600") << 600 << 2 << QRect(306, 180, 294, 168) << 4 << 2 * 168 + 12;
        // One pixel more gives three columns: (601 - 24) / 3 is 192 in whole pixels, and the
        // fourth card starts the second row.
        QTest::newRow("601") << 601 << 3 << QRect(0, 180, 192, 168) << 4 << 2 * 168 + 12;
        QTest::newRow("900") << 900 << 3 << QRect(0, 180, 292, 168) << 4 << 2 * 168 + 12;
        // The desktop's column: four in a row, but no more columns than cards.
        QTest::newRow("964, four cards") << 964 << 4 << QRect(732, 0, 232, 168) << 4 << 168;
        // Four columns of (964 - 36) / 4 = 232 put the fourth card at 3 * (232 + 12) = 732. The
        // fifth card needs a second row, hence the greater height.
        QTest::newRow("964, five cards")
            << 964 << 4 << QRect(732, 0, 232, 168) << 5 << 2 * 168 + 12;
        // There is no fourth card here, so its empty rectangle is not compared.
        QTest::newRow("964, two cards") << 964 << 2 << QRect() << 2 << 168;
    }

    void gridColumnsByWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(QRect, fourthCard);
        QFETCH(int, count);
        QFETCH(int, height);
        QList<QWidget *> cards;
        for (int i = 0; i < count; ++i)
            cards.append(new QWidget);
        ActionGrid grid(cards);
        // The height is asked from the grid for this width, so the cards get just the room they
        // need.
        grid.resize(width, grid.heightForWidth(width));
        // Qt holds back the resize event of a hidden widget until it is shown, so the cards'
        // places are read after this.
        grid.show();
        QCOMPARE(grid.columns(), columns);
        if (count > 3)
            QCOMPARE(cards.at(3)->geometry(), fourthCard);
        QCOMPARE(grid.heightForWidth(width), height);
    }

    // The kind travels as a plain int and is cast back in the test. The status matters in the
    // first row; the others fail in a way that needs none.
    void failedFirstLoadOffersRetryAndAFailedReloadKeepsTheDashboard_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("502 with HTML") << int(sim::Fault::Kind::Status) << 502;
        QTest::newRow("no answer in time") << int(sim::Fault::Kind::Delay) << 0;
        QTest::newRow("invalid UTF-8") << int(sim::Fault::Kind::InvalidUtf8) << 0;
        QTest::newRow("a JSON array") << int(sim::Fault::Kind::JsonArray) << 0;
        QTest::newRow("truncated body") << int(sim::Fault::Kind::Truncated) << 0;
        QTest::newRow("reset connection") << int(sim::Fault::Kind::Reset) << 0;
    }

    // The same fault strikes twice: first with nothing to show, where an error page with a retry
    // button must appear, and again after a good load, where the old dashboard must stay beside
    // the message.
    void failedFirstLoadOffersRetryAndAFailedReloadKeepsTheDashboard()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        sim::Fault fault;
        fault.kind = sim::Fault::Kind(kind);
        fault.status = status;
        fault.delayMs = 1500;
        // Far shorter than the 1500 ms delay above, so in the delay row the client gives up before
        // the answer comes.
        m_app.api->setTimeout(std::chrono::milliseconds(400));
        m_sim.setFault(QStringLiteral("me/home"), fault);
        HomeScreen *home = open("maria.popescu@velmora.test");
        // Waits for the end of loading and not for data, which never arrives here.
        QTRY_VERIFY(!home->isLoading());
        QVERIFY(!home->data());
        QVERIFY(home->message());
        QVERIFY(!home->message()->isEmpty());
        auto *retry = home->findChild<QPushButton *>(QStringLiteral("home_retry"));
        QVERIFY(retry && retry->isVisible());
        // The focus moves to the retry button, so the keyboard can press it straight away.
        QTRY_COMPARE(QApplication::focusWidget(), retry);
        if (fault.kind == sim::Fault::Kind::Status)
            saveShot(QStringLiteral("home_error.png"));
        // The header stays, with the user signed in and the way to the settings and sign-out.
        QWidget *errorPage = home->findChild<QWidget *>(QStringLiteral("home_error"));
        // Searches inside the error page, because the normal page may hold widgets of the same
        // names.
        QTRY_VERIFY(errorPage->findChild<TextBlock *>(QStringLiteral("home_greeting")));
        // No dashboard came, so the name is from the signed-in user: "Maria", without a nickname.
        // Only the end is compared because the start depends on the hour.
        QVERIFY(errorPage->findChild<TextBlock *>(QStringLiteral("home_greeting"))
                    ->text()
                    .endsWith(QStringLiteral(", Maria!")));
        auto *settings = errorPage->findChild<QAbstractButton *>(QStringLiteral("home_settings"));
        QVERIFY(settings && settings->isVisible());
        settings->click();
        QVERIFY(m_settings);
        QCOMPARE(m_settings->user.value(QStringLiteral("name")).toString(),
                 QStringLiteral("Maria Popescu"));
        QCOMPARE(m_settings->roleLabel, QStringLiteral("Explorator"));
        m_settings.reset();

        // The fault has no limit set on its uses, so it is lifted before the retry.
        m_sim.clearFaults();
        retry->click();
        QTRY_VERIFY(home->data());
        QVERIFY(home->list()->isVisible());

        m_sim.setFault(QStringLiteral("me/home"), fault);
        // Awaits the load itself: isLoading() would not do as a signal, since a later load doesn't
        // raise it.
        QCoro::waitFor(home->load());
        QVERIFY(home->data());
        QVERIFY(home->message());
        QVERIFY(home->list()->isVisible());
        // A failed load must not sign the user out.
        QVERIFY(QCoro::waitFor(m_app.session->isLoggedIn()));
        m_sim.clearFaults();
    }

    void refusalMessageIsShownAndAuthFailureSetsNone()
    {
        m_sim.addApiRoute(QStringLiteral("me/home"),
                          {{"GET"}, true, [](const sim::ApiCall &) {
                               return sim::refusal(QStringLiteral("Cont suspendat"));
                           }});
        HomeScreen *home = open("maria.popescu@velmora.test");
        // The server's own sentence is shown as it came.
        QTRY_COMPARE(home->message(), std::optional<QString>("Cont suspendat"));

        // Every request refused as unauthorised: the client gives up and sends the user to
        // the login screen, so the home screen sets no message of its own.
        m_sim.addApiRoute(QStringLiteral("me/home"), {{"GET"}, true, [](const sim::ApiCall &) {
                                                          return sim::unauthorized();
                                                      }});
        // A second screen, so that the message of the first can't be mistaken for its own.
        HomeScreen *second = open("maria.popescu@velmora.test");
        // Leaves the client plenty of time to give up.
        QTRY_VERIFY_WITH_TIMEOUT(!second->isLoading(), 20000);
        QVERIFY(!second->message());
    }

    void laterLoadsNeverShowTheSpinner()
    {
        HomeScreen *home = open("maria.popescu@velmora.test");
        // Holds for the first load alone, as there is nothing else to show yet.
        QVERIFY(home->isLoading());
        QTRY_VERIFY(home->data());
        sim::Fault slow;
        slow.kind = sim::Fault::Kind::Delay;
        slow.delayMs = 400;
        // The fault hits a single request and is then used up.
        slow.times = 1;
        m_sim.setFault(QStringLiteral("me/home"), slow);
        const int before = m_sim.requestCount(QStringLiteral("me/home"));
        // Not awaited, so the checks below run while the request is still under way.
        home->load();
        // Once the simulator has counted the request it holds the answer for 400 ms, and in that
        // time the dashboard must stay visible without a spinner.
        QTRY_COMPARE(m_sim.requestCount(QStringLiteral("me/home")), before + 1);
        QVERIFY(!home->isLoading());
        QVERIFY(home->list()->isVisible());
    }

    void closingAnOpenedPageReloadsTheDashboard()
    {
        HomeScreen *home = open("maria.popescu@velmora.test");
        QTRY_VERIFY(home->data());
        const int before = m_sim.requestCount(QStringLiteral("me/home"));
        auto *quiz = home->findChild<QWidget *>(QStringLiteral("home_actions"))
                         ->findChildren<GlassCard *>()
                         .value(0);
        // value(0) is null if the grid has no cards, so this stops the test before the click.
        QVERIFY(quiz);
        QTest::mouseClick(quiz, Qt::LeftButton);
        QTRY_COMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.at(0).target, WebTarget::quiz);
        // Opening a page asks for nothing; the one new request comes from closing it.
        QCOMPARE(m_sim.requestCount(QStringLiteral("me/home")), before);
        m_stack->pop();
        QTRY_COMPARE(m_sim.requestCount(QStringLiteral("me/home")), before + 1);
    }

    void headerOpensTheSettingsWithTheUserAndTheActions()
    {
        HomeScreen *home = open("maria.popescu@velmora.test");
        QTRY_VERIFY(home->data());
        home->findChild<IconButton *>(QStringLiteral("home_settings"))->click();
        QVERIFY(m_settings);
        QCOMPARE(m_settings->roleLabel, QStringLiteral("Explorator"));
        QCOMPARE(m_settings->user.value(QStringLiteral("name")).toString(),
                 QStringLiteral("Maria Popescu"));
        // The settings get their actions as callbacks, called here directly in place of the
        // settings page's own buttons.
        m_settings->onLogout();
        QCOMPARE(m_logouts, 1);
        m_settings->onProfile();
        // The profile opens through the same callback as every other page, so it is recorded in
        // the same list.
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.at(0).target, WebTarget::profile);
    }

    void answerAfterTheScreenWentIsDropped()
    {
        sim::Fault slow;
        slow.kind = sim::Fault::Kind::Delay;
        slow.delayMs = 300;
        m_sim.setFault(QStringLiteral("me/home"), slow);
        open("maria.popescu@velmora.test");
        // Destroys the screen while its request is still waiting in the simulator.
        m_stack.reset();
        // Twice the delay, so the late answer has had time to arrive.
        QTest::qWait(600);
        // An applied dashboard would have reported its unread count, so an empty list means the
        // answer was dropped.
        QVERIFY(m_unread.isEmpty());
    }

    void everyChildTileAndLinkOpensItsPage()
    {
        HomeScreen *home = open("maria.popescu@velmora.test");
        QTRY_VERIFY(home->data());
        // Listed in the order of the taps: the grid's cards from first to last, then the links.
        // None of them carries an id or a title.
        const QList<OpenedPage> expected{
            {WebTarget::quiz, {}, {}},        {WebTarget::arena, {}, {}},
            {WebTarget::journal, {}, {}},     {WebTarget::study, {}, {}},
            {WebTarget::verseReview, {}, {}}, {WebTarget::dashboard, {}, {}}};
        tapEach([home] { return cardsOf(home, "home_actions"); });
        tapEach([home] { return linksOf(home); });
        QCOMPARE(m_opened, expected);
    }

    // The singular heading is for exactly one child; none takes the plural, like two.
    void parentView_data()
    {
        QTest::addColumn<int>("children");
        QTest::addColumn<QString>("title");
        QTest::newRow("none") << 0 << "Copiii mei";
        QTest::newRow("one") << 1 << "Copilul meu";
        QTest::newRow("two") << 2 << "Copiii mei";
    }

    void parentView()
    {
        QFETCH(int, children);
        QFETCH(QString, title);
        QJsonArray list;
        for (int index = 0; index < children; ++index)
            list.append(
                QJsonObject{{QStringLiteral("name"), QStringLiteral("Copil %1").arg(index)}});
        serve({{QStringLiteral("user"), parentUser()}, {QStringLiteral("children"), list}});
        HomeScreen *home = open("elena.popescu@velmora.test");
        QTRY_VERIFY(home->data());
        // Compares the whole list, so it also shows that this view has no other section.
        QCOMPARE(sectionTitles(home), upper({title}));
        QCOMPARE(home->findChildren<GlassCard *>(QStringLiteral("home_child")).size(), children);
        auto *empty = home->findChild<EmptyState *>(QStringLiteral("home_no_children"));
        // The widget is created only when the list is empty, so its presence alone decides.
        QCOMPARE(bool(empty), children == 0);
        if (empty) {
            QCOMPARE(empty->title(), QStringLiteral("Încă nu vedem niciun copil"));
            QCOMPARE(
                empty->message(),
                QStringLiteral("Legătura se face prin emailul tău, trecut ca „email părinte\" "
                               "în fișa copilului. Roagă instructorul echipei să-l verifice."));
        }
    }

    // The lines are the name, the team, three figures and the sentence about quizzes, in the order
    // in which the test collects them.
    void childCardLines_data()
    {
        QTest::addColumn<QJsonObject>("child");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("tags");
        const QString lastAt = m_now.addDays(-3).toUTC().toString(Qt::ISODate);
        const auto quiz = [&lastAt](int attempts, int thisWeek) {
            return QJsonObject{{QStringLiteral("attempts"), attempts},
                               {QStringLiteral("accuracy"), 82.5},
                               {QStringLiteral("this_week"), thisWeek},
                               {QStringLiteral("last_at"), lastAt}};
        };
        // The first chapter is done although its progress is 40, so its tag shows the tick; the
        // second leaves out the flag.
        const QJsonArray chapters{QJsonObject{{QStringLiteral("book"), QStringLiteral("Daniel")},
                                              {QStringLiteral("chapter"), 1},
                                              {QStringLiteral("done"), true},
                                              {QStringLiteral("progress"), 40}},
                                  QJsonObject{{QStringLiteral("book"), QStringLiteral("Rut")},
                                              {QStringLiteral("chapter"), 2},
                                              {QStringLiteral("progress"), 12.5}}};
        // The accuracy of 82.5 rounds to 83%, while the tag keeps its fraction as 12.5%. The total
        // sent as 5.0 must read 5.
        QTest::newRow("quizzes this week")
            << QJsonObject{{QStringLiteral("name"), QStringLiteral("Maria Popescu")},
                           {QStringLiteral("team_name"), QStringLiteral("Vulturii")},
                           {QStringLiteral("chapters_done"), 2},
                           {QStringLiteral("chapters_total"), 5.0},
                           {QStringLiteral("quiz"), quiz(14, 2)},
                           {QStringLiteral("chapters"), chapters}}
            << QStringList{"Maria Popescu", "Echipa Vulturii",
                           "2/5",           "14",
                           "83%",           "Ultimul quiz: acum 3 zile · 2 săptămâna asta"}
            << QStringList{"Daniel 1 · ✓", "Rut 2 · 12.5%"};
        // With no quiz this week the second half of the sentence goes. The missing chapter counts
        // read as 0/0.
        QTest::newRow("none this week")
            << QJsonObject{{QStringLiteral("name"), QStringLiteral("Ana")},
                           {QStringLiteral("quiz"), quiz(4, 0)}}
            << QStringList{"Ana", "Fără echipă încă",         "0/0", "4",
                           "83%", "Ultimul quiz: acum 3 zile"}
            << QStringList{};
        // Without a quiz record the accuracy is a dash and the sentence changes to say that there
        // has been none.
        QTest::newRow("only a name")
            << QJsonObject{{QStringLiteral("name"), QStringLiteral("Ilie")}}
            << QStringList{"Ilie", "Fără echipă încă",
                           "0/0",  "0",
                           "—",    "N-a dat încă niciun quiz în aplicație sau pe site."}
            << QStringList{};
    }

    void childCardLines()
    {
        QFETCH(QJsonObject, child);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, tags);
        serve({{QStringLiteral("user"), parentUser()},
               {QStringLiteral("children"), QJsonArray{child}}});
        HomeScreen *home = open("elena.popescu@velmora.test");
        QTRY_VERIFY(home->data());
        auto *card = home->findChild<GlassCard *>(QStringLiteral("home_child"));
        // Gathered in the order of the "lines" column, so one comparison covers the whole card.
        QStringList shown{textOf(card, "child_name"), textOf(card, "child_team")};
        for (TextBlock *figure :
             card->findChildren<TextBlock *>(QStringLiteral("child_mini_figure")))
            shown.append(figure->text());
        shown.append(textOf(card, "child_quiz_line"));
        QCOMPARE(shown, lines);
        QStringList tagTexts;
        for (TagChip *tag : card->findChildren<TagChip *>())
            tagTexts.append(tag->text());
        QCOMPARE(tagTexts, tags);
        if (!tags.isEmpty()) {
            const auto chips = card->findChildren<TagChip *>();
            // Green goes with the finished chapter and red with the one at 12.5%. The row that has
            // tags has exactly these two.
            QCOMPARE(chips.at(0)->color(), QColor(Brand::green));
            QCOMPARE(chips.at(1)->color(), QColor(Brand::red));
        }
    }

    // The heading follows the number of teams, and with many teams their clubs become headings. "·
    // club" marks a team whose "mine" is false.
    void staffTeamsAndHeadings_data()
    {
        QTest::addColumn<QJsonArray>("teams");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("subtitles");
        // These sections follow the teams whatever their number.
        const QStringList tail{"Acțiuni", "Mai mult"};
        QTest::newRow("no team") << QJsonArray{} << QStringList{"Echipele mele"} + tail
                                 << QStringList{};
        QTest::newRow("one team") << QJsonArray{team(1, "A", true, 8)}
                                  << QStringList{"Echipa mea"} + tail << QStringList{"A · 8 copii"};
        // Two different clubs, yet one common heading: two teams are too few for club headings.
        QTest::newRow("two teams, one of the club: no headings")
            << QJsonArray{team(1, "A", true, 8), team(2, "B", false, 6.0)}
            << QStringList{"Echipele mele"} + tail
            << QStringList{"A · 8 copii", "B · 6 copii · club"};
        // The two teams of club A share one heading, and the teams without a club are gathered
        // under "Fără club". Their subtitles start with the number of children, as there is no
        // club to name.
        QTest::newRow("clubs A, A, B, none, none")
            << QJsonArray{team(1, "A", true, 1), team(2, "A", false, 2), team(3, "B", true, 3),
                          team(4, nullptr, true, 4), team(5, nullptr, true, 5)}
            << QStringList{"A", "B", "Fără club"} + tail
            << QStringList{"A · 1 copii", "A · 2 copii · club", "B · 3 copii", "4 copii",
                           "5 copii"};
    }

    void staffTeamsAndHeadings()
    {
        QFETCH(QJsonArray, teams);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, subtitles);
        serve(
            {{QStringLiteral("user"), staffUser("TEAM_LEADER")}, {QStringLiteral("teams"), teams}});
        HomeScreen *home = open("ioana.dumitrescu@velmora.test");
        QTRY_VERIFY(home->data());
        QCOMPARE(sectionTitles(home), upper(titles));
        QStringList shown;
        for (TextBlock *line : home->findChildren<TextBlock *>(QStringLiteral("team_subtitle")))
            shown.append(line->text());
        QCOMPARE(shown, subtitles);
        auto *empty = home->findChild<EmptyState *>(QStringLiteral("home_no_teams"));
        // As in the parent's view, the empty state exists only when the list is empty.
        QCOMPARE(bool(empty), teams.isEmpty());
        if (empty) {
            QCOMPARE(empty->message(),
                     QStringLiteral("Nu ești trecut ca instructor la nicio echipă. Directorul "
                                    "clubului te poate trece în fișa echipei pe velmora.test."));
        }
    }

    // The role decides on the "Platforma" section and the link for testing the connection; the
    // number of clubs decides between extra grid cards and a section of their own.
    void staffRolesAndClubs_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("clubs");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("gridCards");
        QTest::addColumn<QStringList>("links");
        const QStringList plain{"Aprobări Arena", "Dashboard velmora.test"};
        const QStringList withTest{"Aprobări Arena", "Test conexiune Arena",
                                   "Dashboard velmora.test"};
        // The four cards are the two that the other rows have as well and two for the single club.
        QTest::newRow("admin, one club")
            << "ADMIN" << 1 << QStringList{"Echipele mele", "Platforma", "Acțiuni", "Mai mult"} << 4
            << withTest;
        // From two clubs on they move to "Cluburi", so the grid is back to two cards.
        QTest::newRow("national director, two clubs")
            << "NATIONAL_DIRECTOR" << 2
            << QStringList{"Echipele mele", "Platforma", "Acțiuni", "Cluburi", "Mai mult"} << 2
            << plain;
        QTest::newRow("director, no club")
            << "DIRECTOR" << 0 << QStringList{"Echipele mele", "Acțiuni", "Mai mult"} << 2 << plain;
    }

    void staffRolesAndClubs()
    {
        QFETCH(QString, role);
        QFETCH(int, clubs);
        QFETCH(QStringList, titles);
        QFETCH(int, gridCards);
        QFETCH(QStringList, links);
        QJsonArray clubList;
        // The last of several clubs comes without a name.
        for (int index = 0; index < clubs; ++index) {
            // For two clubs this is index 1; a single club keeps its name.
            const bool unnamed = clubs >= 2 && index == clubs - 1;
            clubList.append(
                club(30 + index, unnamed ? QString() : QStringLiteral("Club %1").arg(index)));
        }
        serve({{QStringLiteral("user"), staffUser(role)}, {QStringLiteral("clubs"), clubList}});
        HomeScreen *home = open("mihai.stan@velmora.test");
        QTRY_VERIFY(home->data());
        QCOMPARE(sectionTitles(home), upper(titles));
        QCOMPARE(cardsOf(home, "home_actions").size(), gridCards);
        QStringList linkTitles;
        // The cast is sound because linksOf() collects nothing but LinkRow objects.
        for (QWidget *row : linksOf(home))
            linkTitles.append(static_cast<LinkRow *>(row)->text());
        QCOMPARE(linkTitles, links);
        const auto rows = home->findChildren<QWidget *>(QStringLiteral("home_club"));
        // A single club has its cards in the grid and gets no row here.
        QCOMPARE(rows.size(), clubs >= 2 ? clubs : 0);
        if (!rows.isEmpty()) {
            QCOMPARE(rows.first()->findChild<TextBlock *>()->text(), QStringLiteral("Club 0"));
            QCOMPARE(rows.last()->findChild<TextBlock *>()->text(),
                     QStringLiteral("Club fără nume"));
        }
    }

    void everyStaffCardAndLinkOpensItsTarget()
    {
        // One club: its two cards join the grid.
        serve({{QStringLiteral("user"), staffUser("ADMIN")},
               {QStringLiteral("teams"), QJsonArray{team(12, "Vulturii", true, 8)}},
               {QStringLiteral("clubs"), QJsonArray{club(3, QStringLiteral("Speranța"))}}});
        HomeScreen *home = open("mihai.stan@velmora.test");
        QTRY_VERIFY(home->data());
        // Tapped by itself because this card stands outside the grid; it is therefore first in the
        // expected list.
        tapAndClose(home->findChild<GlassCard *>(QStringLiteral("home_admin")));
        tapEach([home] { return cardsOf(home, "home_actions"); });
        tapEach([home] { return linksOf(home); });
        // In the order of the taps. The dashboard comes twice: the admin card gives it a title of
        // its own, the last link doesn't. The club's pages carry its id 3 and its name.
        const QList<OpenedPage> expected{
            {WebTarget::dashboard, {}, QStringLiteral("Administrare")},
            {WebTarget::arena, {}, {}},
            {WebTarget::quiz, {}, {}},
            {WebTarget::clubStats, 3, QStringLiteral("Statistici Speranța")},
            {WebTarget::clubCoverage, 3, QStringLiteral("Capitole Speranța")},
            {WebTarget::arenaApprovals, {}, {}},
            {WebTarget::arenaTest, {}, {}},
            {WebTarget::dashboard, {}, {}}};
        QCOMPARE(m_opened, expected);

        // The team card pushes the team's page; closing it reloads the dashboard.
        auto *card = home->findChild<GlassCard *>(QStringLiteral("home_team"));
        QCOMPARE(card->semanticLabel(), QStringLiteral("Echipa Vulturii"));
        tapAndClose(card);
        // Team pages go through their own callback, so they are recorded apart from the web pages.
        QCOMPARE(m_teams, (QList<QPair<qint64, QString>>{{12, QStringLiteral("Vulturii")}}));

        // Two clubs: each row's two buttons open that club's pages.
        m_opened.clear();
        serve({{QStringLiteral("user"), staffUser("DIRECTOR")},
               {QStringLiteral("clubs"), QJsonArray{club(3, QStringLiteral("Speranța")),
                                                    club(7, QStringLiteral("Maranata"))}}});
        // A new screen reads the new payload; the pointer is replaced so that later lookups don't
        // search the old one.
        home = open("mihai.stan@velmora.test");
        QTRY_VERIFY(home->data());
        // Takes both buttons of a row before the next row, which gives the order of the list
        // below: club 3 twice, then club 7 twice.
        tapEach([home] {
            QList<QWidget *> buttons;
            for (QWidget *row : home->findChildren<QWidget *>(QStringLiteral("home_club"))) {
                buttons << row->findChild<IconButton *>(QStringLiteral("home_club_stats"))
                        << row->findChild<IconButton *>(QStringLiteral("home_club_coverage"));
            }
            return buttons;
        });
        const QList<OpenedPage> clubPages{
            {WebTarget::clubStats, 3, QStringLiteral("Statistici Speranța")},
            {WebTarget::clubCoverage, 3, QStringLiteral("Capitole Speranța")},
            {WebTarget::clubStats, 7, QStringLiteral("Statistici Maranata")},
            {WebTarget::clubCoverage, 7, QStringLiteral("Capitole Maranata")}};
        QCOMPARE(m_opened, clubPages);
        // The second row's button must name the second club, not the first.
        QCOMPARE(
            home->findChildren<IconButton *>(QStringLiteral("home_club_stats")).at(1)->toolTip(),
            QStringLiteral("Statistici quiz — Maranata"));
    }

private:
    static QJsonObject parentUser()
    {
        return {{QStringLiteral("profile"), QStringLiteral("parent")},
                {QStringLiteral("role"), QStringLiteral("PARENT")},
                {QStringLiteral("first_name"), QStringLiteral("Elena")}};
    }

    static QJsonObject staffUser(const QString &role)
    {
        return {{QStringLiteral("profile"), QStringLiteral("staff")},
                {QStringLiteral("role"), role},
                {QStringLiteral("first_name"), QStringLiteral("Ioana")}};
    }

    // A null club leaves the field out altogether, which is how a team without a club looks. The
    // count of members is a double so that a row can send 6.0 and expect "6".
    static QJsonObject team(int id, const char *club, bool mine, double members)
    {
        QJsonObject record{{QStringLiteral("id"), id},
                           {QStringLiteral("name"), QStringLiteral("Echipa %1").arg(id)},
                           {QStringLiteral("members"), members},
                           {QStringLiteral("mine"), mine}};
        if (club)
            record.insert(QStringLiteral("club_name"), QString::fromUtf8(club));
        // Replaces the numbered name; the test that opens the team's page expects this one for id
        // 12.
        if (id == 12)
            record.insert(QStringLiteral("name"), QStringLiteral("Vulturii"));
        return record;
    }

    static QJsonObject club(int id, const QString &name)
    {
        return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    }

    // Headings show in upper case.
    static QStringList upper(const QStringList &texts)
    {
        QStringList found;
        // toUpper() covers the Romanian letters too: "Acțiuni" becomes "ACȚIUNI".
        for (const QString &text : texts)
            found.append(text.toUpper());
        return found;
    }

    // Returns the headings in the order of the widgets, so the comparisons also check the order of
    // the sections.
    static QStringList sectionTitles(QWidget *root)
    {
        QStringList found;
        for (SectionTitle *title : root->findChildren<SectionTitle *>())
            found.append(title->text());
        return found;
    }

    // A missing grid gives an empty list, which tapEach() reports as a failure.
    static QList<QWidget *> cardsOf(QWidget *root, const char *gridName)
    {
        auto *grid = root->findChild<ActionGrid *>(QString::fromLatin1(gridName));
        return grid ? grid->cards() : QList<QWidget *>{};
    }

    // Looks inside the "home_more" section alone, which must exist, so wait for the data before
    // calling this.
    static QList<QWidget *> linksOf(QWidget *root)
    {
        QList<QWidget *> rows;
        for (LinkRow *row :
             root->findChild<QWidget *>(QStringLiteral("home_more"))->findChildren<LinkRow *>())
            rows.append(row);
        return rows;
    }

    // Each reload rebuilds the page, so the controls are looked up again before every tap.
    void tapEach(const std::function<QList<QWidget *>()> &controls)
    {
        // Counted once, before any tap; the list itself is fetched again for every index.
        const qsizetype count = controls().size();
        QVERIFY(count > 0);
        for (qsizetype index = 0; index < count; ++index) {
            // If the rebuilt page has fewer controls, value() gives null and tapAndClose() fails
            // on it.
            tapAndClose(controls().value(index));
            // A failed check inside tapAndClose() returns from that function alone, so the loop
            // has to ask before it goes on.
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Taps a card or presses a button the way a user does, then closes the page it opened; the
    // home page reloads when it comes back.
    void tapAndClose(QWidget *control)
    {
        QVERIFY(control);
        // Adds up both lists because a control may open a web page or a team's page.
        const qsizetype pages = m_opened.size() + m_teams.size();
        // A button has click(); a card is an ordinary widget and needs a real mouse event.
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->click();
        else
            QTest::mouseClick(control, Qt::LeftButton);
        // Exactly one page per tap, recorded before the click returns.
        QCOMPARE(m_opened.size() + m_teams.size(), pages + 1);
        // Both counts are taken before the pop, since that is what starts the reload.
        const int loads = m_sim.requestCount(QStringLiteral("me/home"));
        const qsizetype applied = m_unread.size();
        m_stack->pop();
        // The count of unread messages is reported when an answer is applied. Waiting for it, and
        // not just for the request, makes sure the page is rebuilt before the next lookup.
        QTRY_COMPARE(m_unread.size(), applied + 1);
        QCOMPARE(m_sim.requestCount(QStringLiteral("me/home")), loads + 1);
    }

    // Replaces the simulator's dashboard with `payload` for every user.
    void serve(const QJsonObject &payload)
    {
        // The handler keeps its own copy of the payload and answers with it until another route
        // takes the path.
        m_sim.addApiRoute(
            QStringLiteral("me/home"),
            {{"GET"}, true, [payload](const sim::ApiCall &) { return sim::success(payload); }});
    }

    // Signs in, builds the screen on callbacks that record into this object, and shows it. It
    // returns before the dashboard has arrived, so callers wait for data() or for the end of
    // loading. The host name passed here is the one that turns up in texts such as "Dashboard
    // velmora.test".
    HomeScreen *open(const char *email)
    {
        signIn(QString::fromLatin1(email));
        HomeScreen::Services services{
            *m_app.api,
            *m_app.accounts,
            QStringLiteral("velmora.test"),
            [this](WebTarget target, std::optional<qint64> id, std::optional<QString> title) {
                m_opened.append({target, id, title});
                return pushStandIn();
            },
            [this](qint64 teamId, QString teamName) {
                m_teams.append({teamId, teamName});
                return pushStandIn();
            },
            [this](HomeSettingsRequest request) { m_settings = std::move(request); },
            [this] { return m_now; },
            [this] { return m_app.session->user(); },
        };
        HomeScreen::Actions actions{
            {}, [this] { ++m_logouts; }, [this](int count) { m_unread.append(count); }};
        auto *home = new HomeScreen(services, actions);
        show(home, {1200, 800});
        return home;
    }

    static QStringList texts(QWidget *root)
    {
        QStringList found;
        for (TextBlock *block : root->findChildren<TextBlock *>())
            found.append(block->text());
        return found;
    }

    // A missing widget gives a marker with its name, so a failed comparison says what was not
    // found.
    static QString textOf(QWidget *root, const char *name)
    {
        auto *block = root->findChild<TextBlock *>(QString::fromLatin1(name));
        return block ? block->text() : QStringLiteral("<missing %1>").arg(name);
    }

    QList<OpenedPage> m_opened;
    QList<QPair<qint64, QString>> m_teams;
    // Empty until the header asks for the settings, so a check on it shows that the button worked.
    std::optional<HomeSettingsRequest> m_settings;
    // One entry for each dashboard applied, so its size also counts the finished loads.
    QList<int> m_unread;
    int m_logouts = 0;
    QDateTime m_now;
};

QTEST_MAIN(HomeScreenTest)
#include "test_home_screen.moc"
