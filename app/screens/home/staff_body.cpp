/*
 * Lays out a staff member's home page as a flat list of titles, cards and spacers, in the order
 * they appear from top to bottom. staffBody picks the sections from the dashboard's children,
 * teams, clubs and role, and small builders make the cards. Where clubs end up depends on their
 * count: a single club gets two cards in the action grid, two or more share a card of their own.
 * Tap callbacks copy the actions, ids and titles they need, because the dashboard and the
 * HomeActions are only borrowed while the widgets are built.
 */
#include "staff_body.h"

#include "core/api_answer.h"
#include "core/dashboard.h"
#include "elements/action_card.h"
#include "elements/empty_state.h"
#include "elements/glass_card.h"
#include "elements/section_title.h"
#include "elements/slim_bar.h"
#include "kit/action_grid.h"
#include "kit/icon_button.h"
#include "kit/icon_view.h"
#include "kit/text_block.h"
#include "parent_body.h"
#include "theme/brand.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// The team's shield on a rounded square of its colour.
class ShieldBadge : public QWidget
{
public:
    ShieldBadge()
    {
        setFixedSize(46, 46);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new IconView(QStringLiteral("shield"), 24, Brand::gold), 0,
                          Qt::AlignCenter);
    }

protected:
    // Paints only the background. The shield is a child widget, and Qt draws children after their
    // parent, so it ends up on top.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would draw an outline around the square.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::at(Brand::gold, 0.18));
        painter.drawRoundedRect(rect(), 14, 14);
    }
};

QWidget *chevron()
{
    return new IconView(QStringLiteral("chevron_right"), 24, Brand::lavender);
}

// The match is exact and case-sensitive, so any other role, an empty one included, gets no
// administration card.
bool seesAdministration(const QString &role)
{
    return role == QLatin1String("ADMIN") || role == QLatin1String("NATIONAL_DIRECTOR");
}

QWidget *adminCard(const HomeActions &actions)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new IconView(QStringLiteral("admin_panel_settings"), 34, Brand::goldLight), 0,
                   Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(textBlock(QStringLiteral("Administrare platformă"), 17, 800, Brand::white));
    column->addWidget(textBlock(QStringLiteral("Tot ") + actions.platformHost +
                                    QStringLiteral(", deja logat: utilizatori, echipe, întrebări, "
                                                   "Arena, hub"),
                                13, 400, Brand::ice));
    row->addLayout(column, 1);
    row->addWidget(chevron(), 0, Qt::AlignVCenter);
    // HomeActions::opener passes no title, so this card has a callback of its own that names the
    // page. The dashboard row in moreLinks opens the same target untitled.
    const auto open = [web = actions.web] {
        if (web)
            web(WebTarget::dashboard, std::nullopt, QStringLiteral("Administrare"));
    };
    auto *card = new GlassCard(content, QMargins(18, 18, 18, 18), open,
                               QStringLiteral("Administrarea platformei ") + actions.platformHost,
                               GlassCard::gradient(QPointF(0, 0.5), Brand::at(Brand::gold, 0.30),
                                                   QPointF(1, 0.5), Brand::at(Brand::royal, 0.35)));
    card->setObjectName(QStringLiteral("home_admin"));
    return card;
}

// A club the platform sent without a name still gets a row that says what it is.
QString clubName(const ClubRef &club)
{
    // Trimming only decides whether the name is blank; a name with text keeps its outer spaces.
    return club.name.trimmed().isEmpty() ? QStringLiteral("Club fără nume") : club.name;
}

// The title is put together now, while club is still valid; the callback keeps only the id and the
// finished text. The prefix must bring its own trailing space: "Statistici " and a club named
// Orion give "Statistici Orion".
std::function<void()> clubOpener(const HomeActions &actions, WebTarget target, const ClubRef &club,
                                 const QString &titlePrefix)
{
    return [web = actions.web, target, id = club.id, title = titlePrefix + clubName(club)] {
        if (web)
            web(target, id, title);
    };
}

QWidget *actionGrid(const Dashboard &data, const HomeActions &actions)
{
    QList<QWidget *> cards{
        new ActionCard(QStringLiteral("video_call"), QStringLiteral("Cheamă echipa"),
                       QStringLiteral("Apel video în Arena, cu scenă și sală"),
                       {Brand::red, Brand::royal}, actions.opener(WebTarget::arena)),
        new ActionCard(QStringLiteral("bolt"), QStringLiteral("Quiz"),
                       QStringLiteral("Încearcă întrebările ca un copil din echipă"),
                       {Brand::gold, Brand::red}, actions.opener(WebTarget::quiz)),
    };
    // Only a single club has its cards here, where the name fits in the subtitle. This test and
    // the one for two or more clubs in staffBody complement each other; changing one alone would
    // show clubs twice or not at all.
    if (data.clubs.size() == 1) {
        const ClubRef &club = data.clubs.at(0);
        cards << new ActionCard(
            QStringLiteral("insights"), QStringLiteral("Statistici club"),
            clubName(club) + QStringLiteral(" — quiz pe echipe și clasament"),
            {Brand::teal, Brand::royal},
            clubOpener(actions, WebTarget::clubStats, club, QStringLiteral("Statistici ")));
        cards << new ActionCard(
            QStringLiteral("grid_view"), QStringLiteral("Acoperire capitole"),
            clubName(club) + QStringLiteral(" — ce capitole sunt acoperite"),
            {Brand::violet, Brand::royal},
            clubOpener(actions, WebTarget::clubCoverage, club, QStringLiteral("Capitole ")));
    }
    auto *grid = new ActionGrid(cards);
    grid->setObjectName(QStringLiteral("home_actions"));
    return grid;
}

// One line per club with its name and two icon buttons. The icons carry no visible text, so each
// button is given a label with the club's name to tell the lines apart.
QWidget *clubsCard(const QList<ClubRef> &clubs, const HomeActions &actions)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const ClubRef &club : clubs) {
        auto *line = new QWidget(content);
        // The object names of the line and its two buttons repeat for each club, so a lookup by
        // name has to start from one line to find a particular club's button.
        line->setObjectName(QStringLiteral("home_club"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(16, 4, 8, 4);
        row->setSpacing(12);
        row->addWidget(new IconView(QStringLiteral("flag_circle"), 24, Brand::goldLight));
        // The stretch of 1 gives the name the spare width and keeps both buttons at the right
        // edge.
        row->addWidget(textBlock(clubName(club), 15, 700, Brand::white, 1), 1, Qt::AlignVCenter);
        auto *stats = new IconButton(QStringLiteral("insights"),
                                     QStringLiteral("Statistici quiz — ") + clubName(club), line);
        stats->setObjectName(QStringLiteral("home_club_stats"));
        // The button is also the context object, so the connection and its copied callback go away
        // with it.
        QObject::connect(
            stats, &QAbstractButton::clicked, stats,
            clubOpener(actions, WebTarget::clubStats, club, QStringLiteral("Statistici ")));
        auto *coverage =
            new IconButton(QStringLiteral("grid_view"),
                           QStringLiteral("Acoperire capitole — ") + clubName(club), line);
        coverage->setObjectName(QStringLiteral("home_club_coverage"));
        QObject::connect(
            coverage, &QAbstractButton::clicked, coverage,
            clubOpener(actions, WebTarget::clubCoverage, club, QStringLiteral("Capitole ")));
        row->addWidget(stats);
        row->addWidget(coverage);
        column->addWidget(line);
    }
    auto *card = new GlassCard(content, QMargins(0, 4, 0, 4));
    card->setObjectName(QStringLiteral("home_clubs"));
    return card;
}

// The list is built in display order: approvals, then the connection test if the role allows it,
// then the dashboard. linkCard puts the dividers in, so a row may come or go here without further
// changes.
QWidget *moreLinks(const QString &role, const HomeActions &actions)
{
    QList<LinkRow *> rows{linkRow(QStringLiteral("how_to_reg"), QStringLiteral("Aprobări Arena"),
                                  QStringLiteral("Dueluri între cluburi care așteaptă acordul tău"),
                                  actions.opener(WebTarget::arenaApprovals),
                                  QStringLiteral("home_link_approvals"))};
    // Narrower than seesAdministration: a NATIONAL_DIRECTOR gets the administration card but not
    // this row.
    if (role == QLatin1String("ADMIN")) {
        rows << linkRow(QStringLiteral("network_check"), QStringLiteral("Test conexiune Arena"),
                        QStringLiteral("Cameră și microfon, fără să anunțe pe nimeni"),
                        actions.opener(WebTarget::arenaTest),
                        QStringLiteral("home_link_arena_test"));
    }
    rows << linkRow(QStringLiteral("dashboard"),
                    QStringLiteral("Dashboard ") + actions.platformHost,
                    QStringLiteral("Toată platforma, deja logat"),
                    actions.opener(WebTarget::dashboard), QStringLiteral("home_link_dashboard"));
    QWidget *card = linkCard(rows);
    card->setObjectName(QStringLiteral("home_more"));
    return card;
}

} // namespace

QWidget *teamCard(const TeamSummary &team, const HomeActions &actions)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(new ShieldBadge, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(textBlock(team.name, 18, 800, Brand::white, 1));
    // No club, no separator before the count.
    const QString club = team.clubName.value_or(QString()).trimmed();
    // The line grows outwards from the count: the club goes in front and the mark for a team that
    // is not mine goes behind. With 12 members, club Orion and mine false, it reads "Orion · 12
    // copii · club"; with no club and mine true, just "12 copii".
    QString line = numberText(team.members) + QStringLiteral(" copii");
    if (!club.isEmpty())
        line = club + QStringLiteral(" · ") + line;
    if (!team.mine)
        line += QStringLiteral(" · club");
    auto *subtitle = textBlock(line, 13, 400, Brand::lavender, 1);
    subtitle->setObjectName(QStringLiteral("team_subtitle"));
    names->addWidget(subtitle);
    top->addLayout(names, 1);
    top->addWidget(chevron(), 0, Qt::AlignVCenter);
    column->addLayout(top);

    column->addSpacing(14);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(12);
    // The bar and the text beside it take the same progressAvg. The text adds a percent sign
    // without scaling, so the value has to be a percentage: 60, not 0.6.
    bar->addWidget(new SlimBar(team.progressAvg, 7), 1, Qt::AlignVCenter);
    bar->addWidget(textBlock(numberText(team.progressAvg) + u'%', 14, 800, Brand::white, 1), 0,
                   Qt::AlignVCenter);
    column->addLayout(bar);
    column->addSpacing(6);
    column->addWidget(textBlock(numberText(team.chaptersDone) + QStringLiteral(" din ") +
                                    numberText(team.chaptersTotal) +
                                    QStringLiteral(" capitole alocate sunt învățate"),
                                12.5, 400, Brand::lavender));

    // Only the id and name are copied, not the whole team, whose dashboard may be replaced while
    // the card still exists.
    const auto open = [openTeam = actions.openTeam, id = team.id, name = team.name] {
        if (openTeam)
            openTeam(id, name);
    };
    auto *card = new GlassCard(content, QMargins(18, 18, 18, 18), open,
                               QStringLiteral("Echipa ") + team.name);
    card->setObjectName(QStringLiteral("home_team"));
    return card;
}

QList<QWidget *> staffBody(const Dashboard &data, const HomeActions &actions)
{
    QList<QWidget *> items;
    // childrenSection returns a title even for an empty list, so without this test staff with no
    // linked children would see a bare heading.
    if (!data.children.isEmpty())
        items << childrenSection(data, actions);

    // Needs one entry per team, in the order of data.teams, because the loop below reads both
    // lists with the same index. An entry without a value means that no heading goes above that
    // team.
    const QList<std::optional<QString>> headings = clubHeadings(data.teams);
    const bool grouped = std::any_of(headings.begin(), headings.end(),
                                     [](const auto &heading) { return heading.has_value(); });
    // One general title stands in for the club headings when there are none. This covers an empty
    // headings list too, as any_of is then false, so the empty state below also gets a title.
    if (!grouped) {
        items << new SectionTitle(data.teams.size() == 1 ? QStringLiteral("Echipa mea")
                                                         : QStringLiteral("Echipele mele"));
    }
    if (data.teams.isEmpty()) {
        auto *empty = new EmptyState(
            QStringLiteral("groups_2"), QStringLiteral("Nicio echipă încă"),
            QStringLiteral("Nu ești trecut ca instructor la nicio echipă. Directorul clubului te "
                           "poate trece în fișa echipei pe ") +
                actions.platformHost + u'.');
        empty->setObjectName(QStringLiteral("home_no_teams"));
        items << empty;
    }
    for (qsizetype index = 0; index < data.teams.size(); ++index) {
        // The optional is tested for having a value, not for its text: an empty string would still
        // make a title.
        if (const std::optional<QString> &heading = headings.at(index))
            items << new SectionTitle(*heading);
        // Unlike childrenSection, the spacer follows each card, the last one included, so there is
        // also room before the next section's title.
        items << teamCard(data.teams.at(index), actions) << homeSpacer(12);
    }

    if (seesAdministration(data.user.role))
        items << new SectionTitle(QStringLiteral("Platforma")) << adminCard(actions);
    items << new SectionTitle(QStringLiteral("Acțiuni")) << actionGrid(data, actions);
    // A single club is already served by the action grid, so this section starts at two.
    if (data.clubs.size() >= 2)
        items << new SectionTitle(QStringLiteral("Cluburi")) << clubsCard(data.clubs, actions);
    items << new SectionTitle(QStringLiteral("Mai mult")) << moreLinks(data.user.role, actions);
    return items;
}

} // namespace velmora
