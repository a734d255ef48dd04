/*
 * Fetches the progress of one team or of the user's teams and shows it as a list of sections, each
 * with a summary, the members who need a nudge and a card per member. load() stores the answer in
 * m_teams, m_hint and m_message, has fillList() or fillEmpty() renew the matching list, and leaves
 * it to redraw() to choose between loading, error and content. The sections are handed over as
 * factories that build their widgets later, so they carry copies of the data. Taps leave through
 * open() to the web pages.
 */
#include "team_screen.h"

#include "core/api_answer.h"
#include "core/api_client.h"
#include "core/journey_log.h"
#include "elements/empty_state.h"
#include "elements/formatters.h"
#include "elements/glass_card.h"
#include "elements/load_pages.h"
#include "elements/progress_ring.h"
#include "elements/section_title.h"
#include "elements/slim_bar.h"
#include "elements/user_avatar.h"
#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/icon_button.h"
#include "kit/icon_view.h"
#include "kit/page_column.h"
#include "kit/paint_trace.h"
#include "kit/refresh_list.h"
#include "kit/text_block.h"
#include "theme/brand.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Side margin shared by the tab's header and both lists, so that their edges stay related.
constexpr int kSide = 18;

// A club that is missing or only spaces adds nothing: team "Leii" with club "Nord" gives "Leii ·
// Nord", with club "  " just "Leii".
QString heading(const TeamRecord &team)
{
    const QString club = team.clubName.value_or(QString()).trimmed();
    return club.isEmpty() ? team.name : team.name + QStringLiteral(" · ") + club;
}

// Tells a missing average from a zero one: no value means that no quiz was taken, while an average
// of 0 is still printed as a percentage.
QString quizLine(const TeamStats &stats)
{
    if (!stats.accuracyAvg)
        return QStringLiteral("Încă niciun quiz dat în echipă");
    return QStringLiteral("Media la quiz: ") + wholeText(*stats.accuracyAvg) +
           QStringLiteral("% corecte");
}

// One flagged member: the name on a single line and, below it, the text from reason(), which may
// wrap because it has no line limit.
QWidget *nudgeRow(const TeamMember &member)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("team_nudge"));
    auto *layout = new QHBoxLayout(row);
    // The side margins are here because nudgeCard() gives its card none. Vertically, 6 here and 6
    // in the card put 12 above the first row, the same as the 6 + 6 between two rows.
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(16);
    layout->addWidget(new IconView(QStringLiteral("flag"), 24, Brand::amber), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *name = textBlock(member.name, 15, 700, Brand::white, 1);
    name->setObjectName(QStringLiteral("team_nudge_name"));
    column->addWidget(name);
    auto *why = textBlock(reason(member), 13, 400, Brand::lavender);
    why->setObjectName(QStringLiteral("team_nudge_reason"));
    column->addWidget(why);
    layout->addLayout(column, 1);
    return row;
}

} // namespace

// Joins chapters, quiz result and the age of the last quiz. With 3 of 12 chapters and no attempts
// it reads "3/12 capitole · fără quiz"; the accuracy is asked for only when there are attempts,
// and the age is added only when a date is known.
QString memberDetail(const TeamMember &member)
{
    QString line = numberText(member.chaptersDone) + u'/' + numberText(member.chaptersTotal) +
                   QStringLiteral(" capitole · ");
    if (member.quizAttempts == 0) {
        line += QStringLiteral("fără quiz");
    } else {
        line += numberText(member.quizAttempts) + QStringLiteral(" quiz · ") +
                percentOrDash(member.quizAccuracy);
    }
    if (member.lastQuizAt)
        line += QStringLiteral(" · ") + agoRo(member.lastQuizAt);
    return line;
}

// Builds a member's card; avatar and percentage take one colour derived from the progress. `onTap`
// is moved into the card, which keeps the function free of any screen: the caller decides what a
// tap opens.
GlassCard *memberCard(const TeamMember &member, std::function<void()> onTap)
{
    const double progress = member.progressPct;
    const QColor color = progressColor(progress);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new UserAvatar(member.name, member.avatarUrl.value_or(QString()), 20,
                                  Brand::at(color, 0.2), color, color),
                   0, Qt::AlignVCenter);
    row->addSpacing(12);

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(0);
    auto *name = textBlock(member.name, 15.5, 800, Brand::white, 1);
    name->setObjectName(QStringLiteral("member_name"));
    nameLine->addWidget(name);
    if (member.isCaptain()) {
        nameLine->addSpacing(6);
        auto *star = new IconView(QStringLiteral("star"), 16, Brand::gold);
        star->setObjectName(QStringLiteral("member_captain"));
        star->setAccessibleName(QStringLiteral("căpitan"));
        nameLine->addWidget(star, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, so that the star stays next to the name instead of drifting to the
    // right edge.
    nameLine->addStretch(1);
    column->addLayout(nameLine);
    column->addSpacing(6);
    auto *bar = new SlimBar(progress, 6);
    bar->setObjectName(QStringLiteral("member_bar"));
    column->addWidget(bar);
    column->addSpacing(6);
    auto *detail = textBlock(memberDetail(member), 12.5, 400, Brand::lavender);
    detail->setObjectName(QStringLiteral("member_detail"));
    column->addWidget(detail);
    row->addLayout(column, 1);

    row->addSpacing(8);
    auto *figure = textBlock(wholeText(progress) + u'%', 16, 900, color, 1, 0, Qt::AlignRight);
    figure->setObjectName(QStringLiteral("member_percent"));
    // As wide as the widest figure, so that the bars of a list end in one line.
    figure->setMinimumWidth(
        QFontMetrics(figure->style().font).horizontalAdvance(QStringLiteral("100%")) + 1);
    row->addWidget(figure, 0, Qt::AlignVCenter);

    // The spoken label repeats the percentage through the same wholeText() as the figure, so that
    // what is read aloud and what is drawn agree.
    auto *card = new GlassCard(content, QMargins(14, 14, 14, 14), std::move(onTap),
                               member.name + QStringLiteral(", progres ") + wholeText(progress) +
                                   QStringLiteral(" la sută. Deschide jurnalul."));
    card->setObjectName(QStringLiteral("team_member"));
    return card;
}

// `asTab` chooses between a plain title and a bar with a back button. Without a `teamId` the
// request names no team; `teamName` is used only for the bar and is not kept.
TeamScreen::TeamScreen(Services services, std::optional<qint64> teamId,
                       std::optional<QString> teamName, bool asTab, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_teamId(teamId)
    , m_asTab(asTab)
{
    setObjectName(QStringLiteral("TeamScreen"));
    // Leaves the background unpainted, so that what lies behind the screen shows through.
    setAttribute(Qt::WA_TranslucentBackground);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_asTab) {
        m_title = textBlock(QStringLiteral("Echipa mea"), 24, 900, Brand::white, 1);
        m_title->setObjectName(QStringLiteral("team_title"));
        auto *header = new QWidget(this);
        auto *titleRow = new QHBoxLayout(header);
        titleRow->setContentsMargins(kSide + 4, 16, kSide, 4);
        titleRow->addWidget(m_title);
        // Above the list's column, not across the window.
        layout->addWidget(new PageColumn(header));
    } else {
        auto *bar = new AppBar(teamName.value_or(QStringLiteral("Echipa")), this);
        bar->addBackButton(QStringLiteral("Înapoi"))->setObjectName(QStringLiteral("team_back"));
        layout->addWidget(bar);
    }

    // Holds the loading, error and content states in one place; both lists are added to it once
    // and later only refilled and switched by redraw().
    m_pages = new LoadPages(QStringLiteral("team"), this);
    layout->addWidget(m_pages, 1);

    // No refresh action: an empty result has nothing to pull down.
    m_emptyList = new RefreshList(m_pages);
    m_emptyList->setObjectName(QStringLiteral("team_empty_list"));
    m_emptyList->contentLayout()->setContentsMargins(kSide, kSide, kSide, kSide);
    m_pages->addContent(m_emptyList);

    m_list = new RefreshList(m_pages);
    m_list->setObjectName(QStringLiteral("team_list"));
    m_list->contentLayout()->setContentsMargins(kSide, 8, kSide, 28);
    m_list->contentLayout()->setSpacing(0);
    // Gives the list the task of load() itself, which ends after the new content has been put in
    // place.
    m_list->setOnRefresh([this] { return load(); });
    m_pages->addContent(m_list);

    // First the initial state, then the request. load() runs at once up to its first wait, so the
    // pages and both lists must already exist here.
    redraw();
    load();
}

// Used for the first load, the retry on the error page and the pull to refresh. The lists are
// refilled before redraw(), so that the page it switches to already has the new teams.
QCoro::Task<> TeamScreen::load()
{
    // The screen may be closed during the request; without this check the lines after the wait
    // would write to a deleted object.
    QPointer<TeamScreen> alive(this);
    const QString route = QStringLiteral("staff/progress");
    ApiClient::Params params;
    if (m_teamId)
        params.append({QStringLiteral("team_id"), QString::number(*m_teamId)});
    const ApiAnswer answer = co_await m_services.api.get(route, params);
    if (!alive)
        co_return;
    qCDebug(journeyLog) << "team answer";
    // Falls with the first answer, good or bad, and load() does not raise it again: a later
    // refresh keeps the current page in view instead of going back to the loading one.
    m_loading = false;
    if (const std::optional<QJsonObject> record = answer.record()) {
        TeamProgress progress = TeamProgress::fromJson(*record);
        m_teams = std::move(progress.teams);
        m_hint = std::move(progress.hint);
        // redraw() puts a message before the content, so an old error has to go or it would hide
        // the new teams.
        m_message.reset();
        if (m_teams.isEmpty())
            fillEmpty();
        else
            fillList();
    } else {
        // The teams stay in memory and come back with the next good answer.
        m_message = answer.messageOr(QStringLiteral("Nu s-au putut încărca datele."));
        // Set only along with a message and read only with it, so a good answer need not reset it.
        m_offline = answer.isOffline();
    }
    redraw();
}

// Derives the visible page from the state alone, in the order loading, error, content, so it can
// be called at any time. The title exists only in the tab, and it turns plural from two teams on;
// none or one keeps the singular.
void TeamScreen::redraw()
{
    if (m_title) {
        m_title->setText(m_teams.size() > 1 ? QStringLiteral("Echipele mele")
                                            : QStringLiteral("Echipa mea"));
    }
    if (m_loading)
        m_pages->showLoading();
    else if (m_message)
        m_pages->showError(
            *m_message, [this] { load(); }, m_offline);
    else
        m_pages->showContent(m_teams.isEmpty() ? m_emptyList : m_list);
}

// Replaces the whole content of the empty list, because the hint behind the message may differ
// from one answer to the next.
void TeamScreen::fillEmpty()
{
    auto *empty = new EmptyState(QStringLiteral("groups_2"), QStringLiteral("Nicio echipă"),
                                 noTeamsMessage(m_hint));
    empty->setObjectName(QStringLiteral("team_none"));
    // The limit together with the centred alignment below keeps the text in a narrow column on a
    // wide window.
    empty->setMaximumWidth(EmptyState::kMaxWidth);
    m_emptyList->replaceItems([empty](QVBoxLayout *layout) {
        layout->addWidget(empty, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    });
}

void TeamScreen::fillList()
{
    // The tab's title names no team, so even a single team gets a heading there. A screen opened
    // for one team has its title in the bar and goes without, unless the answer brings several.
    const bool headings = m_asTab || m_teams.size() > 1;
    QList<RefreshList::Entry> entries;
    for (const TeamRecord &team : std::as_const(m_teams))
        entries << teamSection(team, headings);
    // A team of hundreds paints its first screenful at once; the rest follows.
    m_list->replaceEntries(std::move(entries));
    traceNextPaint(m_list->content(), "team painted");
}

// Describes a team as pairs of a distance above and a factory for the widget, in the order in
// which they appear. Each factory captures its data by value: a refresh can replace m_teams before
// its turn comes, and a reference into the old list would then dangle.
QList<RefreshList::Entry> TeamScreen::teamSection(const TeamRecord &team, bool withHeading)
{
    // Entries are made when their turn comes; the list they belong to dies with this screen.
    QList<RefreshList::Entry> entries;
    if (withHeading) {
        entries.append({0, [title = heading(team)] {
                            auto *widget = new SectionTitle(title);
                            widget->setObjectName(QStringLiteral("team_heading"));
                            return widget;
                        }});
    }
    // The summary card keeps its distance from the top bar without a heading above it.
    entries.append({withHeading ? 0 : 10, [this, team] { return summaryCard(team); }});
    // With nobody flagged both the heading and the card are left out. The list of children further
    // down still goes through every member, flagged or not.
    const QList<TeamMember> flagged = team.flagged();
    if (!flagged.isEmpty()) {
        const QString title =
            QStringLiteral("Au nevoie de un impuls (") + QString::number(flagged.size()) + u')';
        entries.append({0, [title] { return new SectionTitle(title); }});
        entries.append({0, [this, flagged] { return nudgeCard(flagged); }});
    }
    const QString children =
        QStringLiteral("Copiii (") + QString::number(team.members.size()) + u')';
    entries.append({0, [children] { return new SectionTitle(children); }});
    for (qsizetype index = 0; index < team.members.size(); ++index) {
        // Only the cards after the first carry a distance of 10, the first one follows its heading
        // directly: three members get 0, 10 and 10.
        entries.append({index > 0 ? 10 : 0, [this, member = team.members.at(index)] {
                            // The tap handler takes copies of the id and the title, as the card
                            // outlives the factory that holds `member`.
                            return memberCard(
                                member, [this, id = member.id, title = journalTitle(member.name)] {
                                    open(WebTarget::journal, id, title);
                                });
                        }});
    }
    return entries;
}

QWidget *TeamScreen::summaryCard(const TeamRecord &team)
{
    const TeamStats &stats = team.stats;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    auto *ring = new ProgressRing(stats.progressAvg, 84, 9);
    ring->setObjectName(QStringLiteral("team_ring"));
    top->addWidget(ring, 0, Qt::AlignVCenter);
    auto *figures = new QVBoxLayout;
    figures->setSpacing(4);
    // This stretch and its twin after the last line centre the figures against the ring when the
    // ring is taller.
    figures->addStretch(1);
    auto *chapters =
        textBlock(numberText(stats.chaptersDone) + QStringLiteral(" din ") +
                      numberText(stats.chaptersTotal) + QStringLiteral(" capitole învățate"),
                  16, 800, Brand::white);
    chapters->setObjectName(QStringLiteral("team_chapters"));
    figures->addWidget(chapters);
    auto *quiz = textBlock(quizLine(stats), 13, 400, Brand::lavender);
    quiz->setObjectName(QStringLiteral("team_quiz"));
    figures->addWidget(quiz);
    auto *active = textBlock(numberText(stats.members) + QStringLiteral(" copii activi"), 13, 400,
                             Brand::lavender);
    active->setObjectName(QStringLiteral("team_active"));
    figures->addWidget(active);
    figures->addStretch(1);
    top->addLayout(figures, 1);
    column->addLayout(top);

    column->addSpacing(14);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *assignments = outlinedButton(QStringLiteral("Alocări pe site"), nullptr, u"tune");
    assignments->setObjectName(QStringLiteral("team_assignments"));
    auto *call = filledButton(QStringLiteral("Cheamă-i"), nullptr, u"video_call");
    call->setObjectName(QStringLiteral("team_call"));
    // Equal widths whatever the labels need, one height for both looks, and side padding that
    // leaves room for the labels on a narrow window.
    for (QPushButton *button : {assignments, call}) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        button->setStyleSheet(
            QStringLiteral("QPushButton { padding-left: 8px; padding-right: 8px; }"));
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);

    // Id and name are copied, because `team` is a reference that need not live as long as the
    // button.
    connect(assignments, &QPushButton::clicked, this,
            [this, id = team.id, name = team.name] { open(WebTarget::teamDetails, id, name); });
    // The Arena is opened without an id: it gets no team, whichever team's card the button stands
    // on.
    connect(call, &QPushButton::clicked, this,
            [this] { open(WebTarget::arena, std::nullopt, QStringLiteral("Arena")); });

    auto *card = new GlassCard(content, QMargins(18, 18, 18, 18));
    card->setObjectName(QStringLiteral("team_summary"));
    return card;
}

// All flagged members share one card, one row each; the caller makes sure that the list is not
// empty, otherwise a bare card would appear.
QWidget *TeamScreen::nudgeCard(const QList<TeamMember> &flagged)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const TeamMember &member : flagged)
        column->addWidget(nudgeRow(member));
    auto *card = new GlassCard(content, QMargins(0, 6, 0, 6));
    card->setObjectName(QStringLiteral("team_nudges"));
    return card;
}

// The one way out to the web pages for the cards and the buttons. Without an openWeb callback a
// tap does nothing, where calling the empty function would throw.
void TeamScreen::open(WebTarget target, std::optional<qint64> id, std::optional<QString> title)
{
    if (m_services.openWeb)
        m_services.openWeb(target, id, std::move(title));
}

} // namespace velmora
