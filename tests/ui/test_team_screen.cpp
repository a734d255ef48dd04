#include "core/api_answer.h"
#include "core/app_config.h"
#include "elements/empty_state.h"
#include "elements/glass_card.h"
#include "elements/progress_ring.h"
#include "elements/section_title.h"
#include "kit/app_bar.h"
#include "kit/icon_button.h"
#include "kit/icon_view.h"
#include "kit/refresh_list.h"
#include "kit/text_block.h"
#include "screen_fixture.h"
#include "screens/team_screen.h"
#include "theme/brand.h"

#include "sim/api_routes.h"

#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

using namespace velmora;

namespace {

// One call of the screen's open-page callback. The optional fields keep "no id" apart from any
// real id, and the defaulted comparison lets QCOMPARE check whole lists of pages.
struct OpenedPage
{
    WebTarget::Value target;
    std::optional<qint64> id;
    std::optional<QString> title;

    bool operator==(const OpenedPage &) const = default;
};

// How a failed comparison of opened pages reads.
char *toString(const OpenedPage &page)
{
    // An absent id or title prints as a dash, so the arena page, which is expected without an id,
    // reads as its key, a dash and "Arena".
    const QString text = QStringLiteral("%1 %2 %3")
                             .arg(WebTarget(page.target).key(),
                                  page.id ? QString::number(*page.id) : QStringLiteral("-"),
                                  page.title.value_or(QStringLiteral("-")));
    // QTest frees this text with delete[], so it has to come from qstrdup; the temporary UTF-8
    // bytes are gone after this statement anyway.
    return qstrdup(text.toUtf8().constData());
}

const QString kRoute = QStringLiteral("staff/progress");
// Stands for "no team id" in the qint64 test column, which has no empty state of its own;
// framesTitlesAndHeadings() turns it into nullopt.
constexpr qint64 kAllTeams = -1;

// Builds one team as the server would send it. A null club leaves the key out entirely, while an
// empty but non-null string would still be inserted.
QJsonObject teamRecord(int id, const QString &name, const QString &club)
{
    QJsonObject record{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    if (!club.isNull())
        record.insert(QStringLiteral("club_name"), club);
    return record;
}

} // namespace

// The team screen on a real screen stack, signed in against the simulator; a test replaces the
// simulator's answer where it needs data of its own.
class TeamScreenTest : public QObject, private test::ScreenFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startSimulator());
        // The look the program runs with: buttons take its sizes.
        Brand::apply(Brand::theme());
    }

    void init()
    {
        startClient();
        // Registered for each test row before the test body runs, so serve() or a failing envelope
        // can then put another answer on the same route.
        sim::addStaffRoutes(m_sim);
        m_opened.clear();
    }

    void cleanup() { endTest(); }

    void framesTitlesAndHeadings_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<qint64>("teamId");
        QTest::addColumn<QString>("teamName");
        QTest::addColumn<bool>("asTab");
        QTest::addColumn<QJsonObject>("served");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("headings");
        const QString ioana = QStringLiteral("ioana.dumitrescu@velmora.test");
        const QString radu = QStringLiteral("radu.ilie@velmora.test");
        QTest::newRow("tab, one team")
            << ioana << kAllTeams << QString() << true << QJsonObject{} << "Echipa mea"
            << QStringList{"Vulturii · Clubul Speranța Cluj"};
        // A pushed page takes its title from the name it was given, and a single team gets no
        // heading, since that would only say the same again.
        QTest::newRow("pushed, one team") << ioana << qint64(12) << "Vulturii" << false
                                          << QJsonObject{} << "Vulturii" << QStringList{};
        // Without a name the title falls back to "Echipa", even though the answer holds the team's
        // name.
        QTest::newRow("pushed without a name") << ioana << qint64(12) << QString() << false
                                               << QJsonObject{} << "Echipa" << QStringList{};
        QTest::newRow("tab, two teams")
            << radu << kAllTeams << QString() << true << QJsonObject{} << "Echipele mele"
            << QStringList{"Stejarii · Clubul Betel Iași", "Șoimii · Clubul Betel Iași"};
        // A team without a club is headed by its name alone, with no separator left behind.
        QTest::newRow("tab, teams without a club")
            << "sorin.matei@velmora.test" << kAllTeams << QString() << true << QJsonObject{}
            << "Echipele mele"
            << QStringList{"Luceferii · Clubul Emanuel Brașov", "Cerbii · Clubul Emanuel Brașov",
                           "Albinele · Clubul Izvorul Sibiu", "Mugurii", "Licuricii"};
        // Headings follow the number of teams in the answer, not the way the page was opened: two
        // teams on a pushed page bring them back, while the title stays the name passed in.
        QTest::newRow("pushed, two teams answered")
            << radu << qint64(31) << "Stejarii" << false
            << QJsonObject{{QStringLiteral("teams"),
                            QJsonArray{teamRecord(31, QStringLiteral("Stejarii"), "Betel"),
                                       teamRecord(32, QStringLiteral("Șoimii"), QString())}}}
            << "Stejarii" << QStringList{"Stejarii · Betel", "Șoimii"};
    }

    void framesTitlesAndHeadings()
    {
        QFETCH(QString, email);
        QFETCH(qint64, teamId);
        QFETCH(QString, teamName);
        QFETCH(bool, asTab);
        QFETCH(QJsonObject, served);
        QFETCH(QString, title);
        QFETCH(QStringList, headings);
        // Must come before open(), because the screen starts loading as soon as it is opened.
        if (!served.isEmpty())
            serve(served);
        const std::optional<qint64> id =
            teamId == kAllTeams ? std::nullopt : std::optional<qint64>(teamId);
        // Tests for null, not for empty: QString() means that no name was passed at all.
        const std::optional<QString> name =
            teamName.isNull() ? std::nullopt : std::optional<QString>(teamName);
        TeamScreen *screen = open(email, id, name, asTab);

        // While the first load runs: the spinner, and the tab's title for at most one team.
        QVERIFY(screen->isLoading());
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("team_loading"))->isVisible());
        QCOMPARE(frameTitle(screen), asTab ? QStringLiteral("Echipa mea") : title);

        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(screen->list()->isVisible());
        // The tab learns how many teams there are from the answer, so an instructor with two teams
        // sees "Echipa mea" turn into "Echipele mele" here.
        QCOMPARE(frameTitle(screen), title);
        QStringList shown;
        for (SectionTitle *heading :
             screen->findChildren<SectionTitle *>(QStringLiteral("team_heading")))
            shown.append(heading->text());
        QCOMPARE(shown, upper(headings));

        // The team id goes out only when the screen has one: id 12 must arrive as team_id=12, and
        // a tab must send no such item, which asks for all of the user's teams.
        const QUrlQuery query(QString::fromLatin1(m_sim.lastRequest(kRoute)->rawQuery));
        QCOMPARE(query.hasQueryItem(QStringLiteral("team_id")), bool(id));
        if (id)
            QCOMPARE(query.queryItemValue(QStringLiteral("team_id")), QString::number(*id));

        // currentDataTag() returns a char pointer; wrapping the other side in QLatin1String
        // compares the text instead of two addresses.
        if (QTest::currentDataTag() == QLatin1String("tab, teams without a club"))
            saveShots(screen, QStringLiteral("team_tab_clubs"));
        if (QTest::currentDataTag() == QLatin1String("pushed, one team"))
            saveShots(screen, QStringLiteral("team_pushed"));

        // The pushed page's back control closes it.
        if (!asTab) {
            screen->findChild<IconButton *>(QStringLiteral("team_back"))->click();
            QCOMPARE(m_stack->pageCount(), 1);
        }
    }

    void summaryAndSections_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<qint64>("teamId");
        QTest::addColumn<double>("ring");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("titles");
        // The ring is not the chapter ratio: 23 of 40 would give 57.5, yet 64 is expected, so the
        // two figures have to be read from the answer separately.
        QTest::newRow("Vulturii") << "ioana.dumitrescu@velmora.test" << qint64(12) << 64.0
                                  << QStringList{"23 din 40 capitole învățate",
                                                 "Media la quiz: 77% corecte", "8 copii activi"}
                                  << QStringList{"Au nevoie de un impuls (3)", "Copiii (8)"};
        // With no quiz taken there is no average to show, so a sentence takes the place of the
        // percentage.
        QTest::newRow("nobody took a quiz")
            << "sorin.matei@velmora.test" << qint64(45) << 10.0
            << QStringList{"1 din 6 capitole învățate", "Încă niciun quiz dat în echipă",
                           "2 copii activi"}
            << QStringList{"Au nevoie de un impuls (2)", "Copiii (2)"};
        // When nobody is flagged the nudge section is left out, title included, rather than shown
        // with a zero.
        QTest::newRow("nobody flagged")
            << "radu.ilie@velmora.test" << qint64(32) << 55.0
            << QStringList{"8 din 16 capitole învățate", "Media la quiz: 72% corecte",
                           "4 copii activi"}
            << QStringList{"Copiii (4)"};
    }

    void summaryAndSections()
    {
        QFETCH(QString, email);
        QFETCH(qint64, teamId);
        QFETCH(double, ring);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, titles);
        TeamScreen *screen = open(email, teamId, QStringLiteral("Echipa"), false);
        QTRY_VERIFY(!screen->isLoading());
        auto *summary = screen->findChild<GlassCard *>(QStringLiteral("team_summary"));
        // Unlike the member cards, the summary leads nowhere and must not react to taps.
        QVERIFY(!summary->isTappable());
        QCOMPARE(summary->findChild<ProgressRing *>()->value(), ring);
        // The outer parentheses keep the commas of the braced list from being read as separators
        // between macro arguments.
        QCOMPARE((QStringList{textOf(summary, "team_chapters"), textOf(summary, "team_quiz"),
                              textOf(summary, "team_active")}),
                 lines);
        QStringList shown;
        // Searches for section titles of any name. That works because a pushed page with one team
        // has no team heading, which would otherwise appear in this list.
        for (SectionTitle *heading : screen->findChildren<SectionTitle *>())
            shown.append(heading->text());
        QCOMPARE(shown, upper(titles));
        // Two titles mean that there is a nudge section, so its card must exist; with one title
        // the lookup must give null.
        QCOMPARE(bool(screen->findChild<GlassCard *>(QStringLiteral("team_nudges"))),
                 titles.size() > 1);
    }

    // Compares names in the order of the widgets. The expected lists are not alphabetical, so a
    // sort added on the client would fail here.
    void nudgesAndMemberCardsKeepTheServersOrder()
    {
        TeamScreen *screen =
            open(QStringLiteral("ioana.dumitrescu@velmora.test"), std::nullopt, std::nullopt, true);
        QTRY_VERIFY(!screen->isLoading());
        saveShots(screen, QStringLiteral("team_tab"));

        QStringList nudges;
        for (QWidget *row : screen->findChildren<QWidget *>(QStringLiteral("team_nudge")))
            nudges.append(textOf(row, "team_nudge_name") + u'|' + textOf(row, "team_nudge_reason"));
        // Two reasons that hold at once are joined into a single line with a middle dot.
        const QString nothingYet =
            QStringLiteral("nu are capitole alocate · n-a dat încă niciun quiz");
        QCOMPARE(nudges, (QStringList{"David Moldovan|niciun quiz de 20 zile",
                                      "Sara Toma|" + nothingYet, "Iosif Barbu|" + nothingYet}));
        auto *flag =
            screen->findChild<QWidget *>(QStringLiteral("team_nudges"))->findChild<IconView *>();
        QCOMPARE(flag->name(), QStringLiteral("flag"));
        QCOMPARE(flag->color(), QColor(Brand::amber));

        const QList<GlassCard *> cards = memberCards(screen);
        QStringList names;
        for (GlassCard *card : cards)
            names.append(textOf(card, "member_name"));
        // This order also matters to the next checks, which pick cards by position: 0 is the
        // captain, 3 is Ilinca and 6 is Sara.
        QCOMPARE(names, (QStringList{"Ana Maria Ionescu", "Maria Popescu", "Petru Rusu",
                                     "Ilinca Georgescu", "David Moldovan", "Rebeca Lazăr",
                                     "Sara Toma", "Iosif Barbu"}));
        // Only the captain has the star.
        QVERIFY(cards.at(0)->findChild<IconView *>(QStringLiteral("member_captain")));
        // Counts over the whole screen, so a star on any other card fails too.
        QCOMPARE(screen->findChildren<IconView *>(QStringLiteral("member_captain")).size(), 1);
        // The simulator stamps Ilinca's last quiz 4 days and an hour before now.
        QCOMPARE(textOf(cards.at(3), "member_detail"),
                 QStringLiteral("5/8 capitole · 5 quiz · — · acum 4 zile"));
        // With no attempts, the detail ends at "fără quiz" and carries neither an accuracy nor a
        // last date.
        QCOMPARE(textOf(cards.at(6), "member_detail"), QStringLiteral("0/0 capitole · fără quiz"));
    }

    void memberCard_data()
    {
        QTest::addColumn<QJsonObject>("member");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<bool>("captain");
        // Worked out when the rows are built, because the card counts days back from the present
        // and a fixed date would go stale.
        const QString threeDaysAgo =
            QDateTime::currentDateTime().addDays(-3).toUTC().toString(Qt::ISODate);
        // Attempts without an accuracy show a dash in place of the percentage. The total is sent
        // as 8.0 to make sure that it still prints as 8.
        QTest::newRow("five quizzes without accuracy")
            << QJsonObject{{QStringLiteral("name"), QStringLiteral("Ilinca Georgescu")},
                           {QStringLiteral("team_role"), QStringLiteral("MEMBER")},
                           {QStringLiteral("progress_pct"), 70},
                           {QStringLiteral("chapters_done"), 5},
                           {QStringLiteral("chapters_total"), 8.0},
                           {QStringLiteral("quiz_attempts"), 5}}
            << "5/8 capitole · 5 quiz · —"
            << "70%" << QColor(Brand::gold)
            << "Ilinca Georgescu, progres 70 la sută. Deschide jurnalul." << false;
        // 74.5 shows as 75 but keeps the colour of 74.5.
        QTest::newRow("captain with accuracy and a last quiz")
            << QJsonObject{{QStringLiteral("name"), QStringLiteral("Ana Maria Ionescu")},
                           {QStringLiteral("team_role"), QStringLiteral("CAPTAIN")},
                           {QStringLiteral("progress_pct"), 74.5},
                           {QStringLiteral("chapters_done"), 5},
                           {QStringLiteral("chapters_total"), 5},
                           {QStringLiteral("quiz_attempts"), 21},
                           {QStringLiteral("quiz_accuracy"), 91.5},
                           {QStringLiteral("last_quiz_at"), threeDaysAgo}}
            << "5/5 capitole · 21 quiz · 92% · acum 3 zile"
            << "75%" << QColor(Brand::gold)
            << "Ana Maria Ionescu, progres 75 la sută. Deschide jurnalul." << true;
        // Missing fields count as zero or absent: no chapters, no quiz, a progress of 0% in red
        // and no captain's star.
        QTest::newRow("only a name")
            << QJsonObject{{QStringLiteral("name"), QStringLiteral("Iosif")}}
            << "0/0 capitole · fără quiz"
            << "0%" << QColor(Brand::red) << "Iosif, progres 0 la sută. Deschide jurnalul."
            << false;
        // The lowest green value; together with the 74.5 above it pins the colour limit to the
        // unrounded number. An accuracy of 0 is a real result and prints as 0%, unlike a missing
        // one, which prints as a dash.
        QTest::newRow("green from 75")
            << QJsonObject{{QStringLiteral("name"), QStringLiteral("Petru Rusu")},
                           {QStringLiteral("progress_pct"), 75},
                           {QStringLiteral("quiz_attempts"), 2},
                           {QStringLiteral("quiz_accuracy"), 0}}
            << "0/0 capitole · 2 quiz · 0%"
            << "75%" << QColor(Brand::green) << "Petru Rusu, progres 75 la sută. Deschide jurnalul."
            << false;
    }

    void memberCard()
    {
        QFETCH(QJsonObject, member);
        QFETCH(QString, detail);
        QFETCH(QString, percent);
        QFETCH(QColor, color);
        QFETCH(QString, announced);
        QFETCH(bool, captain);
        int taps = 0;
        // The namespace is spelled out because this test slot has the same name and hides the free
        // function. The card has no parent, so the unique_ptr owns it, and `taps` is declared
        // earlier so that it outlives the callback that refers to it.
        std::unique_ptr<GlassCard> card(
            velmora::memberCard(TeamMember::fromJson(member), [&taps] { ++taps; }));
        QCOMPARE(textOf(card.get(), "member_detail"), detail);
        auto *figure = card->findChild<TextBlock *>(QStringLiteral("member_percent"));
        QCOMPARE(figure->text(), percent);
        QCOMPARE(figure->style().color, color);
        QCOMPARE(card->semanticLabel(), announced);
        QVERIFY(card->semanticLabel().endsWith(QStringLiteral("Deschide jurnalul.")));
        auto *star = card->findChild<IconView *>(QStringLiteral("member_captain"));
        // The pointer itself is the result: a member who is not the captain must have no star
        // widget at all, not a hidden one.
        QCOMPARE(bool(star), captain);
        if (star) {
            QCOMPARE(star->accessibleName(), QStringLiteral("căpitan"));
            QCOMPARE(star->color(), QColor(Brand::gold));
        }
        QVERIFY(card->isTappable());
        QTest::mouseClick(card.get(), Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void everyButtonAndCardOpensItsPageWithoutAReload()
    {
        TeamScreen *screen =
            open(QStringLiteral("ioana.dumitrescu@velmora.test"), std::nullopt, std::nullopt, true);
        QTRY_VERIFY(!screen->isLoading());
        // The order of the taps here is the order of the expected list below: assignments, call,
        // then the cards from top to bottom.
        tapAndClose(screen->findChild<QPushButton *>(QStringLiteral("team_assignments")));
        tapAndClose(screen->findChild<QPushButton *>(QStringLiteral("team_call")));
        // The card pointers are collected once and used across several opened and closed pages,
        // which holds as long as coming back does not rebuild the list.
        for (GlassCard *card : memberCards(screen))
            tapAndClose(card);
        // The team page carries the team's id and name, the arena no id, and a journal the
        // member's id and first name: "Ana Maria Ionescu" becomes "Jurnal — Ana".
        const QList<OpenedPage> expected{
            {WebTarget::teamDetails, 12, QStringLiteral("Vulturii")},
            {WebTarget::arena, {}, QStringLiteral("Arena")},
            {WebTarget::journal, 1061, QStringLiteral("Jurnal — Ana")},
            {WebTarget::journal, 1042, QStringLiteral("Jurnal — Maria")},
            {WebTarget::journal, 1063, QStringLiteral("Jurnal — Petru")},
            {WebTarget::journal, 1064, QStringLiteral("Jurnal — Ilinca")},
            {WebTarget::journal, 1065, QStringLiteral("Jurnal — David")},
            {WebTarget::journal, 1066, QStringLiteral("Jurnal — Rebeca")},
            {WebTarget::journal, 1067, QStringLiteral("Jurnal — Sara")},
            {WebTarget::journal, 1068, QStringLiteral("Jurnal — Iosif")}};
        QCOMPARE(m_opened, expected);
        // The one request is the first load, so neither opening a page nor closing it has asked
        // the server again.
        QCOMPARE(m_sim.requestCount(kRoute), 1);
    }

    void noTeams_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("serveEmpty");
        QTest::addColumn<QString>("message");
        // This account belongs to no team, and the text comes with the simulator's own answer.
        QTest::newRow("the server's hint")
            << "cristina.vlad@velmora.test" << false
            << "Nu ești încă instructor la nicio echipă. Directorul clubului te poate trece în "
               "fișa echipei.";
        // Here serve() sends an empty team list without a hint, so the screen has to supply its
        // own sentence.
        QTest::newRow("no hint") << "ioana.dumitrescu@velmora.test" << true
                                 << "Nu ești trecut ca instructor la nicio echipă.";
    }

    void noTeams()
    {
        QFETCH(QString, email);
        QFETCH(bool, serveEmpty);
        QFETCH(QString, message);
        if (serveEmpty)
            serve({{QStringLiteral("teams"), QJsonArray{}}});
        TeamScreen *screen = open(email, std::nullopt, std::nullopt, true);
        QTRY_VERIFY(!screen->isLoading());
        auto *empty = screen->findChild<EmptyState *>(QStringLiteral("team_none"));
        QVERIFY(empty && empty->isVisible());
        QCOMPARE(empty->title(), QStringLiteral("Nicio echipă"));
        QCOMPARE(empty->message(), message);
        // The same panel as a failed load: no wider than its maximum, centred.
        QVERIFY(empty->width() <= EmptyState::kMaxWidth);
        const QWidget *column = empty->parentWidget();
        // Compares the left gap with the right one. QRect::right() is the last pixel inside, hence
        // the extra 1: at x 300 and 400 wide in a column of 1000, right() is 699 and the gap is
        // 1000 − 699 − 1 = 300. One pixel of difference is allowed for an odd remainder.
        QVERIFY(std::abs(empty->x() - (column->width() - empty->geometry().right() - 1)) <= 1);
        QCOMPARE(frameTitle(screen), QStringLiteral("Echipa mea"));
        if (!serveEmpty)
            saveShots(screen, QStringLiteral("team_empty"));
        // This form has no pull-to-refresh.
        auto *list = screen->findChild<RefreshList *>(QStringLiteral("team_empty_list"));
        // Waits for the refresh to finish, so that the count after it would include a request if
        // one had been made.
        QCoro::waitFor(list->refresh());
        QCOMPARE(m_sim.requestCount(kRoute), 1);
    }

    void failedFirstLoad_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QJsonObject>("envelope");
        QTest::addColumn<QString>("message");
        const QString fallback = QStringLiteral("Nu s-au putut încărca datele.");
        // An empty envelope leaves the simulator's route as it is, so this refusal and its wording
        // come from the simulator.
        QTest::newRow("a child is refused") << "maria.popescu@velmora.test" << QJsonObject{}
                                            << "Doar instructorii văd progresul echipelor.";
        QTest::newRow("failure without a message")
            << "ioana.dumitrescu@velmora.test" << QJsonObject{{QStringLiteral("success"), false}}
            << fallback;
        // The answer claims success, but its data is an array where an object is needed, so it
        // must count as a failed load.
        QTest::newRow("data that is not a record")
            << "ioana.dumitrescu@velmora.test"
            << QJsonObject{{QStringLiteral("success"), true},
                           {QStringLiteral("data"), QJsonArray{}}}
            << fallback;
        // No answer at all: only then does the panel speak of the connection.
        QTest::newRow("no answer") << "ioana.dumitrescu@velmora.test"
                                   << QJsonObject{{QStringLiteral("reset"), true}} << QString();
    }

    void failedFirstLoad()
    {
        QFETCH(QString, email);
        QFETCH(QJsonObject, envelope);
        QFETCH(QString, message);
        // The "reset" key is a marker for this test and is never served: it selects a dropped
        // connection instead of an answer.
        const bool offline = envelope.contains(QStringLiteral("reset"));
        if (offline) {
            sim::Fault reset;
            reset.kind = sim::Fault::Kind::Reset;
            m_sim.setFault(kRoute, reset);
        } else if (!envelope.isEmpty()) {
            // The handler copies the envelope because it runs later, when the request arrives.
            m_sim.addApiRoute(kRoute, {{"GET"}, true, [envelope](const sim::ApiCall &) {
                                           return sim::HttpResponse::json(envelope);
                                       }});
        }
        TeamScreen *screen = open(email, std::nullopt, std::nullopt, true);
        QTRY_VERIFY(!screen->isLoading());
        // The offline row has no fixed text to compare; the check of the panel against the
        // screen's own message covers it instead.
        if (!offline)
            QCOMPARE(screen->message(), std::optional<QString>(message));
        auto *error = screen->findChild<QWidget *>(QStringLiteral("team_error"));
        QVERIFY(error->isVisible());
        QCOMPARE(textOf(error, "empty_state_title"),
                 offline ? QStringLiteral("Nu ne-am putut conecta")
                         : QStringLiteral("Nu s-au putut încărca datele"));
        QCOMPARE(textOf(error, "empty_state_message"), screen->message().value_or(QString()));
        // Lifted before the retry, so the button's request meets a server that answers.
        if (offline)
            m_sim.clearFaults();
        if (QTest::currentDataTag() == QLatin1String("a child is refused"))
            saveShots(screen, QStringLiteral("team_error"));
        // Taken as a starting point so that the check measures what the retry adds, whatever the
        // first load needed.
        const int asked = m_sim.requestCount(kRoute);
        screen->findChild<QPushButton *>(QStringLiteral("team_retry"))->click();
        QTRY_COMPARE(m_sim.requestCount(kRoute), asked + 1);
    }

    void laterLoadsKeepTheTeamsAndRetryRestoresThem()
    {
        TeamScreen *screen =
            open(QStringLiteral("radu.ilie@velmora.test"), std::nullopt, std::nullopt, true);
        QTRY_VERIFY(!screen->isLoading());

        // A pull-to-refresh keeps the list on screen while it waits.
        sim::Fault slow;
        slow.kind = sim::Fault::Kind::Delay;
        slow.delayMs = 400;
        // The delay is used up by the refresh and does not slow later loads.
        slow.times = 1;
        m_sim.setFault(kRoute, slow);
        // Not awaited on purpose, since the checks below look at the screen while the answer is
        // still held back.
        screen->list()->refresh();
        QTRY_COMPARE(m_sim.requestCount(kRoute), 2);
        // isLoading() stands for the spinner that replaces the content, so it must stay false
        // during a refresh.
        QVERIFY(!screen->isLoading());
        QVERIFY(screen->list()->isVisible());
        // The refresh has to end before the next fault is set, or the two loads would overlap and
        // the failure could hit the wrong one.
        QTRY_VERIFY(!screen->list()->isRefreshing());

        // A failed reload shows the error panel; the teams stay for the next good answer.
        sim::Fault broken;
        broken.kind = sim::Fault::Kind::Status;
        broken.status = 502;
        m_sim.setFault(kRoute, broken);
        QCoro::waitFor(screen->load());
        QVERIFY(screen->message());
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("team_error"))->isVisible());
        // The title depends on the number of teams kept, so it stays in the plural behind the
        // error panel.
        QCOMPARE(screen->teams().size(), 2);
        QCOMPARE(frameTitle(screen), QStringLiteral("Echipele mele"));

        m_sim.clearFaults();
        screen->findChild<QPushButton *>(QStringLiteral("team_retry"))->click();
        QTRY_VERIFY(!screen->message());
        QVERIFY(screen->list()->isVisible());
        // Still one summary for each of the two teams: the good answer replaces the old content
        // and does not add to it.
        QCOMPARE(screen->findChildren<GlassCard *>(QStringLiteral("team_summary")).size(), 2);
    }

    void answerAfterTheScreenWentIsDropped()
    {
        sim::Fault slow;
        slow.kind = sim::Fault::Kind::Delay;
        slow.delayMs = 300;
        // No limit on the number of uses is set, so the same delay also holds back the request
        // made after the screen is gone.
        m_sim.setFault(kRoute, slow);
        // A QPointer turns null when its object is deleted, which shows below that the stack took
        // the screen with it.
        QPointer<TeamScreen> screen =
            open(QStringLiteral("ioana.dumitrescu@velmora.test"), std::nullopt, std::nullopt, true);
        // Waits until the request has reached the server, so that the screen is destroyed while
        // its answer is still pending.
        QTRY_COMPARE(m_sim.requestCount(kRoute), 1);
        m_stack.reset();
        QVERIFY(!screen);
        // A later request of the same delay answers after the screen's own.
        const ApiClient::Envelope after = QCoro::waitFor(m_app.api->get(kRoute));
        // By now the first answer has had time to arrive with no screen to receive it. The client
        // belongs to the fixture, not to the stack, so it can still be used.
        QVERIFY(ApiAnswer(after).succeeded());
        QCOMPARE(m_sim.requestCount(kRoute), 2);
    }

private:
    // Section titles return their text in capitals, so expected texts are written normally and
    // converted here, diacritics included.
    static QStringList upper(const QStringList &texts)
    {
        QStringList found;
        for (const QString &text : texts)
            found.append(text.toUpper());
        return found;
    }

    // Gives a marker with the block's name when it is not found, so the comparison fails with a
    // readable text instead of a null pointer crash.
    static QString textOf(QWidget *root, const char *name)
    {
        auto *block = root->findChild<TextBlock *>(QString::fromLatin1(name));
        return block ? block->text() : QStringLiteral("<missing %1>").arg(name);
    }

    // The tab's title row or the pushed page's bar; a screen has exactly one of them.
    static QString frameTitle(TeamScreen *screen)
    {
        auto *row = screen->findChild<TextBlock *>(QStringLiteral("team_title"));
        auto *bar = screen->findChild<AppBar *>();
        // Equal means both were found or neither was; the marker matches no expected title, so the
        // calling test fails.
        if (bool(row) == bool(bar))
            return QStringLiteral("<both or neither>");
        return row ? row->text() : bar->title();
    }

    static QList<GlassCard *> memberCards(TeamScreen *screen)
    {
        return screen->findChildren<GlassCard *>(QStringLiteral("team_member"));
    }

    // Taps like a user, then closes the page it opened.
    void tapAndClose(QWidget *control)
    {
        // A failed check in here leaves just this helper: the test is marked as failed, but its
        // caller carries on with the next control.
        QVERIFY(control);
        const qsizetype opened = m_opened.size();
        // Buttons can be clicked directly; a GlassCard is not a QAbstractButton and needs a real
        // mouse event.
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->click();
        else
            QTest::mouseClick(control, Qt::LeftButton);
        // Checked without waiting, so the screen must call the open-page callback during the tap
        // itself.
        QCOMPARE(m_opened.size(), opened + 1);
        QVERIFY(m_stack->pop());
    }

    // Replaces the simulator's answer with `data` for every user.
    void serve(const QJsonObject &data)
    {
        // The handler keeps its own copy of the data, since it runs long after this call has
        // returned.
        m_sim.addApiRoute(
            kRoute, {{"GET"}, true, [data](const sim::ApiCall &) { return sim::success(data); }});
    }

    // Signs in first because the screen loads with that user's client, then shows it as the root
    // page for a tab or above a home page otherwise. It returns without waiting for the load,
    // which lets callers check the loading state or wait for the end themselves.
    TeamScreen *open(const QString &email, std::optional<qint64> teamId,
                     std::optional<QString> teamName, bool asTab)
    {
        signIn(email);
        TeamScreen::Services services{*m_app.api, [this](WebTarget target, std::optional<qint64> id,
                                                         std::optional<QString> title) {
                                          m_opened.append({target, id, title});
                                          return pushStandIn();
                                      }};
        auto *screen = new TeamScreen(services, teamId, std::move(teamName), asTab);
        if (asTab) {
            show(screen, {1200, 800});
        } else {
            // Pushed over the home page, as a team card does.
            show(standIn(QStringLiteral("home")), {1200, 800}).push(screen);
        }
        return screen;
    }

    // The screen at a desktop size and at a small one, when VELMORA_SHOTS names a folder.
    void saveShots(TeamScreen *screen, const QString &name)
    {
        if (qEnvironmentVariableIsEmpty("VELMORA_SHOTS"))
            return;
        // The rings move towards their value, so each must reach it before a picture is taken. The
        // target is clamped in the same way as the drawn value, or a figure out of range would
        // never match.
        for (ProgressRing *ring : screen->findChildren<ProgressRing *>())
            QTRY_COMPARE(ring->shownValue(), ProgressRing::clampValue(ring->value()));
        // The class name is needed because this overload hides the fixture's. A size of 420 by 800
        // for "team_tab" gives team_tab_420x800.png.
        ScreenFixture::saveShots([&name](QSize size) {
            return QStringLiteral("%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height());
        });
    }

    // Pages in the order in which the screen asked for them; init() empties the list, and the
    // callback in open() fills it.
    QList<OpenedPage> m_opened;
};

QTEST_MAIN(TeamScreenTest)
#include "test_team_screen.moc"
