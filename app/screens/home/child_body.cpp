/*
 * Turns one Dashboard into the widgets of a home page body, from top to bottom. The helpers each
 * build one block from the data, and pathfinderBody() puts them in order with titles and spacers
 * between. The result is a snapshot: nothing here listens for changes, so new data needs a new
 * list. Navigation stays outside, as the cards and links only receive openers made by HomeActions.
 */
#include "child_body.h"

#include "core/api_answer.h"
#include "core/dashboard.h"
#include "elements/action_card.h"
#include "elements/chapter_chip.h"
#include "elements/formatters.h"
#include "elements/glass_card.h"
#include "elements/link_row.h"
#include "elements/progress_ring.h"
#include "elements/section_title.h"
#include "elements/stat_tile.h"
#include "kit/action_grid.h"
#include "kit/text_block.h"
#include "theme/brand.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

QWidget *summaryCard(const Dashboard &data)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    auto *ring = new ProgressRing(data.progressAvg, 92, 9, content);
    ring->setObjectName(QStringLiteral("home_progress"));
    row->addWidget(ring, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    // This stretch and the one at the end of the column share the spare height, which centres the
    // texts beside the ring.
    column->addStretch();
    column->addWidget(textBlock(QStringLiteral("Capitolele mele"), 13, 400, Brand::lavender));
    // An empty list gets its own sentence, which avoids a line such as "0 din 0". Otherwise, with
    // chaptersDone at 2 and five chapters in the list, it reads "2 din 5 învățate". The total is
    // the length of the list, not a separate figure.
    const QString figure = data.chapters.isEmpty()
                               ? QStringLiteral("Încă nu ai capitole")
                               : numberText(data.chaptersDone) + QStringLiteral(" din ") +
                                     QString::number(data.chapters.size()) +
                                     QStringLiteral(" învățate");
    auto *figureLine = textBlock(figure, 20, 900, Brand::white);
    figureLine->setObjectName(QStringLiteral("home_chapters_figure"));
    column->addWidget(figureLine);
    // Both the team and its instructor are optional. Without a team the default sentence stays; a
    // team without an instructor shows its name alone, with no trailing separator.
    QString teamText = QStringLiteral("Nu ești încă într-o echipă.");
    if (data.team) {
        teamText = QStringLiteral("Echipa ") + data.team->name;
        if (data.team->instructor)
            teamText += QStringLiteral(" · instructor ") + *data.team->instructor;
    }
    auto *teamLine = textBlock(teamText, 13, 400, Brand::lavender, 0, 1.3);
    teamLine->setObjectName(QStringLiteral("home_team_line"));
    column->addWidget(teamLine);
    column->addStretch();
    row->addLayout(column, 1);

    auto *card = new GlassCard(content, QMargins(18, 18, 18, 18));
    card->setObjectName(QStringLiteral("home_summary"));
    return card;
}

QWidget *chapterStrip(const QList<ChapterProgress> &chapters)
{
    auto *chips = new QWidget;
    chips->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (const ChapterProgress &chapter : chapters)
        row->addWidget(new ChapterChip(chapter, chips));
    // Keeps a few chips together at the left; without it they would spread over the width of the
    // strip.
    row->addStretch();

    auto *strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("home_chapters"));
    // Tab passes the strip by: it would hold the keyboard with nothing drawn to show it.
    strip->setFocusPolicy(Qt::ClickFocus);
    strip->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget grow to the width of the viewport, which gives the stretch after the
    // chips room to work. When the chips need more than that, the strip scrolls sideways.
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The selector with two child steps reaches the chips widget through the viewport, so the page
    // behind shows through. The zero width for add-line and sub-line removes the arrow buttons
    // from the scroll bar.
    strip->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                       "QScrollBar:horizontal { height: 6px; background: transparent; }"
                       "QScrollBar::handle:horizontal { background: rgba(255,255,255,40); "
                       "border-radius: 3px; min-width: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"));
    strip->setWidget(chips);
    // Room for the thin bar under the chips when they overflow.
    strip->setFixedHeight(74 + 10);
    // The area resizes its widget to the viewport, which is 84 high while no bar shows. The fixed
    // 74 keeps the chips at the same height whether the bar is there or not.
    chips->setFixedHeight(74);
    return strip;
}

QWidget *quizTiles(const QuizFigures &quiz)
{
    auto *tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("home_quiz"));
    auto *row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QString accuracy = percentOrDash(quiz.accuracy);
    // Each tile is added with stretch 1, so the three share the row equally, however long their
    // figures are.
    row->addWidget(new StatTile(QString::number(quiz.attempts), QStringLiteral("quiz-uri date"),
                                QStringLiteral("bolt"), Brand::gold),
                   1);
    row->addWidget(new StatTile(accuracy, QStringLiteral("răspunsuri corecte"),
                                QStringLiteral("track_changes"), Brand::green),
                   1);
    row->addWidget(new StatTile(QString::number(quiz.thisWeek), QStringLiteral("săptămâna asta"),
                                QStringLiteral("local_fire_department"), Brand::red),
                   1);
    return tiles;
}

} // namespace

// The widgets are returned without a parent, so the caller takes them over by placing them in a
// layout. The order of the list is the order on the page.
QList<QWidget *> pathfinderBody(const Dashboard &data, const HomeActions &actions)
{
    QList<QWidget *> items{homeSpacer(16), summaryCard(data)};
    // The spacer goes in together with the strip, so a child without chapters gets no empty gap
    // under the summary.
    if (!data.chapters.isEmpty())
        items << homeSpacer(12) << chapterStrip(data.chapters);

    items << new SectionTitle(QStringLiteral("Ce facem azi?"));
    // Each card carries its own opener for one web target, so the grid needs no click handling of
    // its own. The two colours in braces belong to the single card.
    auto *grid = new ActionGrid({
        new ActionCard(QStringLiteral("bolt"), QStringLiteral("Quiz"),
                       QStringLiteral("Întrebările oficiale, cu verificare inteligentă a "
                                      "răspunsului"),
                       {Brand::gold, Brand::red}, actions.opener(WebTarget::quiz)),
        new ActionCard(QStringLiteral("sports_kabaddi"), QStringLiteral("Arena"),
                       QStringLiteral("Duel cu un prieten sau apel video cu echipa"),
                       {Brand::red, Brand::royal}, actions.opener(WebTarget::arena)),
        new ActionCard(QStringLiteral("explore"), QStringLiteral("Jurnalul de Expediții"),
                       QStringLiteral("Cum ai răspuns, pe ce cărți, cât de repede"),
                       {Brand::teal, Brand::royal}, actions.opener(WebTarget::journal)),
        new ActionCard(QStringLiteral("menu_book"), QStringLiteral("Studiu"),
                       QStringLiteral("Citește și memorează capitolele tale"),
                       {Brand::violet, Brand::royal}, actions.opener(WebTarget::study)),
    });
    grid->setObjectName(QStringLiteral("home_actions"));
    items << grid;

    items << new SectionTitle(QStringLiteral("Quiz-urile mele")) << quizTiles(data.quiz)
          << homeSpacer(10);
    // Zero attempts is tested first, so lastAt is used only when there is a quiz to date. The age
    // is counted from actions.now and not from the clock, so the text depends on the arguments
    // alone.
    const QString last =
        data.quiz.attempts == 0
            ? QStringLiteral("Primul quiz te așteaptă — apasă pe „Quiz\" mai sus.")
            : QStringLiteral("Ultimul quiz: ") + agoRo(data.quiz.lastAt, actions.now);
    // Unlike the other lines here, this one is centred, as it belongs to the row of tiles above it
    // as a whole.
    auto *lastLine = textBlock(last, 13, 400, Brand::at(Brand::white, 0.6), 0, 0, Qt::AlignHCenter);
    lastLine->setObjectName(QStringLiteral("home_last_quiz"));
    items << lastLine;

    items << new SectionTitle(QStringLiteral("Mai mult"));
    // Each link gets an object name as its last argument, which lets the rows be found separately
    // inside the card.
    QWidget *more = linkCard({
        linkRow(QStringLiteral("record_voice_over"), QStringLiteral("Recapitulare versete"),
                QStringLiteral("Spune versetele, primești feedback"),
                actions.opener(WebTarget::verseReview), QStringLiteral("home_link_verses")),
        linkRow(QStringLiteral("dashboard"), QStringLiteral("Dashboard ") + actions.platformHost,
                QStringLiteral("Toată platforma, deja logat"), actions.opener(WebTarget::dashboard),
                QStringLiteral("home_link_dashboard")),
    });
    more->setObjectName(QStringLiteral("home_more"));
    items << more;
    return items;
}

} // namespace velmora
