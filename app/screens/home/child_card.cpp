/*
 * Builds the card that sums up one child: name and team beside a progress ring, three figures, a
 * line about the last quiz, and a tag for each chapter. childCard() assembles it from top to
 * bottom, and the small helpers only turn figures into widgets or text. The card keeps no link to
 * the data, and the present time comes in as an argument, so the same input gives the same texts.
 */
#include "child_card.h"

#include "core/api_answer.h"
#include "core/dashboard.h"
#include "elements/formatters.h"
#include "elements/glass_card.h"
#include "elements/progress_ring.h"
#include "elements/tag_chip.h"
#include "elements/user_avatar.h"
#include "kit/flow_layout.h"
#include "kit/text_block.h"
#include "theme/brand.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

namespace {

// One small figure with its caption, taking an equal share of its row.
QWidget *mini(const QString &figure, const QString &caption)
{
    auto *box = new QWidget;
    // The same object name is used for each figure box, so a search by this name within one card
    // finds three.
    box->setObjectName(QStringLiteral("child_mini"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *value = textBlock(figure, 18, 900, Brand::white, 1);
    value->setObjectName(QStringLiteral("child_mini_figure"));
    column->addWidget(value);
    column->addWidget(textBlock(caption, 12, 400, Brand::lavender, 2));
    return box;
}

// Without attempts there is no date to speak of, so a full sentence replaces the line. With
// attempts, the weekly part is added only above zero: thisWeek 2 appends " · 2 săptămâna asta",
// while 0 leaves just the age of the last quiz.
QString quizLine(const QuizFigures &quiz, const QDateTime &now)
{
    if (quiz.attempts == 0)
        return QStringLiteral("N-a dat încă niciun quiz în aplicație sau pe site.");
    QString line = QStringLiteral("Ultimul quiz: ") + agoRo(quiz.lastAt, now);
    if (quiz.thisWeek > 0)
        line += QStringLiteral(" · ") + QString::number(quiz.thisWeek) +
                QStringLiteral(" săptămâna asta");
    return line;
}

} // namespace

// The done flag wins over the percentage. An unfinished chapter 3 at 40 ends in "3 · 40%", and
// once done it ends in "3 · ✓", whatever its progress says.
QString chapterTagText(const ChapterProgress &chapter)
{
    const QString status = chapter.done ? QStringLiteral("✓") : numberText(chapter.progress) + u'%';
    return chapter.book + u' ' + chapter.chapter + QStringLiteral(" · ") + status;
}

QWidget *childCard(const ChildSummary &child, const QDateTime &now)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    // The picture address is optional, and a missing one is passed on as an empty string.
    top->addWidget(new UserAvatar(child.name, child.avatarUrl.value_or(QString()), 22, Brand::peach,
                                  Brand::night),
                   0, Qt::AlignVCenter);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    auto *name = textBlock(child.name, 17, 800, Brand::white, 1);
    name->setObjectName(QStringLiteral("child_name"));
    who->addWidget(name);
    auto *team = textBlock(child.teamName ? QStringLiteral("Echipa ") + *child.teamName
                                          : QStringLiteral("Fără echipă încă"),
                           13, 400, Brand::lavender, 1);
    team->setObjectName(QStringLiteral("child_team"));
    who->addWidget(team);
    // The name column takes the free width, which keeps the ring at the right edge whatever the
    // length of the name.
    top->addLayout(who, 1);
    top->addWidget(new ProgressRing(child.progressAvg, 58, 6), 0, Qt::AlignVCenter);
    column->addLayout(top);

    column->addSpacing(14);
    auto *figures = new QHBoxLayout;
    figures->setSpacing(8);
    const QString accuracy = percentOrDash(child.quiz.accuracy);
    // Both numbers come from the summary's own counters and not from the chapter list, so the
    // figure is there even when the list is empty. With 3 done of 12 it reads "3/12".
    figures->addWidget(mini(numberText(child.chaptersDone) + u'/' + numberText(child.chaptersTotal),
                            QStringLiteral("capitole învățate")),
                       1);
    figures->addWidget(mini(QString::number(child.quiz.attempts), QStringLiteral("quiz-uri")), 1);
    figures->addWidget(mini(accuracy, QStringLiteral("corecte")), 1);
    column->addLayout(figures);

    column->addSpacing(10);
    auto *last = textBlock(quizLine(child.quiz, now), 13, 400, Brand::lavender);
    last->setObjectName(QStringLiteral("child_quiz_line"));
    column->addWidget(last);

    // The spacing is inside the condition too, so a card without chapters ends right after the
    // quiz line.
    if (!child.chapters.isEmpty()) {
        column->addSpacing(12);
        auto *chips = new QWidget;
        chips->setObjectName(QStringLiteral("child_chapters"));
        // The tags wrap onto further lines, so many chapters make the card taller and not wider.
        auto *flow = new FlowLayout(chips, 6);
        for (const ChapterProgress &chapter : child.chapters) {
            // A done chapter is green whatever its progress, in line with the tick in its text.
            // The explicit QColor gives both branches of the conditional the same type.
            const QColor color =
                chapter.done ? QColor(Brand::green) : progressColor(chapter.progress);
            flow->addWidget(new TagChip(chapterTagText(chapter), color));
        }
        column->addWidget(chips);
    }

    auto *card = new GlassCard(content, QMargins(18, 18, 18, 18));
    card->setObjectName(QStringLiteral("home_child"));
    return card;
}

} // namespace velmora
