/*
 * Builds four pages of sample widgets and has each saved as one picture, so that cards, progress
 * displays, tiles and avatars can be judged by eye. Each builder asks makeSheet for a page, fills
 * its column from the top, closes it with a stretch and hands the root to the Shooter with a fixed
 * size and a file name. The small helpers return widgets without a parent, and the layout they are
 * added to takes them over. The builders share nothing but the Shooter, though the avatar page
 * also fills the global picture cache before it creates the avatar that reads from it.
 */
#include "gallery.h"

#include "elements/avatar_cache.h"
#include "elements/ui.h"
#include "kit/buttons.h"
#include "kit/text_block.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace gallery {

using namespace velmora;

namespace {

// Puts a caption centred under an example. The box comes back without a parent, so the caller has
// to add it to a layout, which then adopts it together with both children.
QWidget *stacked(QWidget *top, const QString &text)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(top, 0, Qt::AlignHCenter);
    QWidget *note = caption(text);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    return box;
}

QWidget *text(const QString &value, qreal size, int weight, const QColor &color)
{
    return new TextBlock(value, TextBlockStyle{textFont(size, weight), color, 0, 0});
}

// An arena card as the home screen builds it, to see a gradient card with a live dot.
QWidget *arenaCard()
{
    // The layout created on this widget gives it the dot, the texts and the button as children, so
    // handing the widget to the card hands over the whole row.
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new LiveDot, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(QStringLiteral("Duel de versete — ești așteptat!"), 16, 800, Brand::ice));
    texts->addWidget(
        text(QStringLiteral("Vulturii · de Ana Pop · 4 conectați"), 13, 400, Brand::ice));
    // Only the texts have a stretch factor. They take the spare width, while the dot and the
    // button keep their own size.
    row->addLayout(texts, 1);
    row->addWidget(filledButton(QStringLiteral("Intră")), 0, Qt::AlignVCenter);
    // The empty callback is what makes the card tappable; a card built without one is no button
    // and takes no focus. Both ends of the gradient share the height 0.5, so the colour changes
    // from left to right only.
    return new GlassCard(
        content, QMargins(18, 18, 18, 18), [] {}, QStringLiteral("Intră în Arena: Duel de versete"),
        GlassCard::gradient(QPointF(0, 0.5), Brand::at(Brand::red, 0.45), QPointF(1, 0.5),
                            Brand::at(Brand::royal, 0.5)));
}

void cardsSheet(Shooter &shooter)
{
    Sheet sheet = makeSheet(QStringLiteral("ELEMENTS — cards, headings, empty and error panels"));
    sheet.column->addWidget(new SectionTitle(QStringLiteral("Ce facem azi?")));
    // The counterpart of the arena card: no callback is passed, so this one is plain content.
    auto *plain = new GlassCard(
        text(QStringLiteral("GlassCard without onTap: no button, no focus"), 15, 600, Brand::ice),
        QMargins(18, 18, 18, 18));
    sheet.column->addWidget(plain);
    sheet.column->addWidget(caption(
        QStringLiteral("GlassCard with a gradient, tappable, with a LiveDot (arena card)")));
    sheet.column->addWidget(arenaCard());
    sheet.column->addWidget(new SectionTitle(QStringLiteral("Mai mult")));
    auto *panels = new QHBoxLayout;
    panels->setSpacing(12);
    // Both panels get stretch 1 and so share the width evenly. The first has a retry button and
    // the second none, which shows the panel with and without an action.
    panels->addWidget(
        new EmptyState(
            QStringLiteral("cloud_off"), QStringLiteral("Nu ne-am putut conecta"),
            QStringLiteral("Serverul nu răspunde. Verifică internetul și încearcă din nou."),
            filledButton(QStringLiteral("Reîncearcă"))),
        1);
    panels->addWidget(new EmptyState(QStringLiteral("notifications_none"),
                                     QStringLiteral("Nicio notificare"),
                                     QStringLiteral("Aici apar invitațiile în Arena, rezultatele "
                                                    "contestațiilor și noutățile echipei.")),
                      1);
    sheet.column->addLayout(panels);
    // Takes up the leftover height, so that the widgets stay together at the top instead of being
    // spread over the page.
    sheet.column->addStretch(1);
    shooter.shoot(sheet.root, QSize(900, 760), QStringLiteral("elements_cards"));
}

void progressSheet(Shooter &shooter)
{
    Sheet sheet =
        makeSheet(QStringLiteral("ELEMENTS — progress ring (size 92, stroke 9) and slim bar"));
    auto *rings = new QHBoxLayout;
    rings->setSpacing(18);
    // -5 and 130 lie outside 0 to 100 and show how the ring treats such input. The pairs 39.9 and
    // 40, and 74.9 and 75, sit on either side of a bound, so a change there shows between
    // neighbours.
    for (const double value : {-5.0, 0.0, 12.5, 39.9, 40.0, 74.9, 75.0, 100.0, 130.0}) {
        auto *ring = new ProgressRing(value, 92, 9);
        // The second half of the caption is asked of the ring itself, so the picture shows the
        // drawn value next to what the ring announces. The first arg() fills %1, the second %2.
        rings->addWidget(
            stacked(ring, QStringLiteral("%1 → %2").arg(value).arg(ring->announcement())));
    }
    rings->addStretch(1);
    sheet.column->addLayout(rings);
    auto *sizes = new QHBoxLayout;
    sizes->setSpacing(18);
    // The two other sizes, given as diameter and stroke after the value, in the order the captions
    // repeat them.
    sizes->addWidget(stacked(new ProgressRing(62, 58, 6), QStringLiteral("child card 58/6, 62")));
    sizes->addWidget(stacked(new ProgressRing(81, 84, 9), QStringLiteral("team summary 84/9, 81")));
    sizes->addStretch(1);
    sheet.column->addLayout(sizes);
    sheet.column->addSpacing(12);
    for (const double value : {0.0, 8.0, 39.9, 40.0, 74.9, 75.0, 100.0, 140.0}) {
        auto *line = new QHBoxLayout;
        // Bars above 50 are 6 high and the rest 7, so both heights appear: 39.9 gives 7 and 74.9
        // gives 6. The caption below repeats the same condition and has to change with it.
        line->addWidget(new SlimBar(value, value > 50 ? 6 : 7), 1);
        QWidget *note =
            caption(QStringLiteral("SlimBar %1 (height %2)").arg(value).arg(value > 50 ? 6 : 7));
        // One width for all captions leaves every bar the same length, so their fills can be
        // compared from line to line. Without it a longer caption would shorten its bar.
        note->setFixedWidth(170);
        line->addWidget(note);
        sheet.column->addLayout(line);
    }
    sheet.column->addStretch(1);
    shooter.shoot(sheet.root, QSize(1100, 620), QStringLiteral("elements_progress"));
}

void tilesSheet(Shooter &shooter)
{
    Sheet sheet = makeSheet(QStringLiteral("ELEMENTS — stat tiles and action cards"));
    sheet.column->addWidget(new SectionTitle(QStringLiteral("Quiz-urile mele")));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    tiles->addWidget(new StatTile(QStringLiteral("24"), QStringLiteral("quiz-uri date"),
                                  QStringLiteral("bolt"), Brand::gold));
    tiles->addWidget(new StatTile(QStringLiteral("87%"), QStringLiteral("răspunsuri corecte"),
                                  QStringLiteral("track_changes"), Brand::green));
    tiles->addWidget(new StatTile(QStringLiteral("3"), QStringLiteral("săptămâna asta"),
                                  QStringLiteral("local_fire_department"), Brand::red));
    // A layout has no width of its own to fix, so the row is wrapped in a widget. It holds the
    // tiles at 560 however wide the page is.
    auto *tileRow = new QWidget;
    tileRow->setLayout(tiles);
    tileRow->setFixedWidth(560);
    sheet.column->addWidget(tileRow);
    sheet.column->addWidget(
        caption(QStringLiteral("a figure wider than its tile is scaled down as a whole:")));
    auto *narrow = new QHBoxLayout;
    narrow->setSpacing(10);
    narrow->addWidget(new StatTile(QStringLiteral("1234567"),
                                   QStringLiteral("puncte strânse în total, de la început"),
                                   QStringLiteral("emoji_events"), Brand::goldLight));
    narrow->addWidget(new StatTile(QStringLiteral("—"), QStringLiteral("răspunsuri corecte"),
                                   QStringLiteral("track_changes"), Brand::green));
    auto *narrowRow = new QWidget;
    narrowRow->setLayout(narrow);
    // Two tiles with a gap of 10 in a width of 200 get at most (200 - 10) / 2 = 95 each on an even
    // split. That is narrow enough to put the seven-digit figure and the long label under
    // pressure.
    narrowRow->setFixedWidth(200);
    sheet.column->addWidget(narrowRow);

    sheet.column->addWidget(new SectionTitle(QStringLiteral("Ce facem azi?")));
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    // The texts are UTF-16 literals, so the table holds plain pointers, and each becomes a QString
    // only when its card is built.
    const struct
    {
        const char16_t *icon, *title, *subtitle;
        QColor first, last;
    } cards[] = {
        {u"bolt", u"Quiz", u"Întrebările oficiale, cu verificare inteligentă a răspunsului",
         Brand::gold, Brand::red},
        {u"sports_kabaddi", u"Arena", u"Duel cu un prieten sau apel video cu echipa", Brand::red,
         Brand::royal},
        {u"explore", u"Jurnalul de Expediții", u"Cum ai răspuns, pe ce cărți, cât de repede",
         Brand::teal, Brand::royal},
        {u"menu_book", u"Studiu", u"Citește și memorează capitolele tale", Brand::violet,
         Brand::royal},
    };
    int index = 0;
    for (const auto &card : cards) {
        // The colours go in as a first and last pair. The callback does nothing, as a tap has no
        // meaning in a still picture.
        auto *action =
            new ActionCard(QString::fromUtf16(card.icon), QString::fromUtf16(card.title),
                           QString::fromUtf16(card.subtitle), {card.first, card.last}, [] {});
        // A fixed height keeps the cards equal although their subtitles differ in length.
        action->setFixedHeight(168);
        // Two cards to a row: index 2 goes to row 1, column 0, and index 3 to row 1, column 1.
        grid->addWidget(action, index / 2, index % 2);
        ++index;
    }
    auto *gridBox = new QWidget;
    gridBox->setLayout(grid);
    gridBox->setFixedWidth(560);
    sheet.column->addWidget(gridBox);
    sheet.column->addStretch(1);
    shooter.shoot(sheet.root, QSize(640, 900), QStringLiteral("elements_tiles"));
}

// Draws a simple portrait in memory, so the avatar page needs neither a picture file nor the
// network.
QImage samplePicture()
{
    QImage picture(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(0x4F, 0x9D, 0xDE));
    sky.setColorAt(1, QColor(0xB9, 0xE0, 0xF5));
    // Has to come first and cover the whole rectangle: a new QImage holds uninitialised pixels,
    // and this fill replaces them all.
    painter.fillRect(picture.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xF2, 0xC1, 0x8D));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(200, 130), 70, 80);
    painter.setBrush(QColor(0x3A, 0x7D, 0x44));
    // Centred at 330 with a vertical radius of 110, the ellipse spans 220 to 440. The image ends
    // at 300, so only its upper part shows.
    painter.drawEllipse(QPointF(200, 330), 140, 110);
    return picture;
}

void avatarsSheet(Shooter &shooter)
{
    Sheet sheet = makeSheet(QStringLiteral("ELEMENTS — user avatars and the live dot"));
    const QString pictureUrl = QStringLiteral("https://gallery.invalid/ana.png");
    // Must run before the avatar with this address is created, and under the same key: the address
    // and the decode width for radius 24. If that avatar's radius changes, the 24 here has to
    // change too, or the cached picture may not be found.
    AvatarCache::global().insert(pictureUrl, UserAvatar::decodeWidth(24, 1), samplePicture());
    auto *row = new QHBoxLayout;
    row->setSpacing(22);
    // The empty second argument means no picture address, so this avatar has only the name to draw
    // from.
    row->addWidget(
        stacked(new UserAvatar(QStringLiteral("Ana Pop"), {}, 24, Brand::gold, Brand::night),
                QStringLiteral("home header r24")));
    row->addWidget(stacked(
        new UserAvatar(QStringLiteral("Ana Pop"), pictureUrl, 24, Brand::gold, Brand::night),
        QStringLiteral("picture (cached)")));
    row->addWidget(
        stacked(new UserAvatar(QStringLiteral("Mihai Ionescu"), {}, 22, Brand::peach, Brand::night),
                QStringLiteral("child card r22")));
    // One progress colour serves three times in the avatar below: thinned to 0.2 once, and twice
    // at full strength.
    const QColor low = progressColor(31);
    row->addWidget(stacked(
        new UserAvatar(QStringLiteral("Ștefan Avram"), {}, 20, Brand::at(low, 0.2), low, low),
        QStringLiteral("member r20, ring, 31 %")));
    const QColor high = progressColor(88);
    // The name starts with a small accented letter, to show that capitalising works beyond ASCII.
    row->addWidget(stacked(
        new UserAvatar(QStringLiteral("élodie ursu"), {}, 20, Brand::at(high, 0.2), high, high),
        QStringLiteral("member, 88 %, é→É")));
    row->addWidget(
        stacked(new UserAvatar(QStringLiteral("Radu"), {}, 28, Brand::gold, Brand::night),
                QStringLiteral("settings r28")));
    // Only spaces: the name is not empty as a string but has no letter to show.
    row->addWidget(
        stacked(new UserAvatar(QStringLiteral("   "), {}, 22, Brand::peach, Brand::night),
                QStringLiteral("blank name → ?")));
    // The emoji takes two UTF-16 units, so an initial cut after one QChar would be half a
    // character.
    row->addWidget(
        stacked(new UserAvatar(QStringLiteral("🙂 Zâmbet"), {}, 22, Brand::gold, Brand::night),
                QStringLiteral("emoji first")));
    // An address without scheme or host, unlike the cached one above, for which no picture is put
    // in the cache here.
    row->addWidget(
        stacked(new UserAvatar(QStringLiteral("Ana Pop"), QStringLiteral("/uploads/ana.png"), 22,
                               Brand::peach, Brand::night),
                QStringLiteral("relative address")));
    row->addStretch(1);
    sheet.column->addLayout(row);
    auto *dots = new QHBoxLayout;
    dots->addWidget(stacked(new LiveDot, QStringLiteral("LiveDot")));
    dots->addStretch(1);
    sheet.column->addLayout(dots);
    sheet.column->addStretch(1);
    shooter.shoot(sheet.root, QSize(1080, 300), QStringLiteral("elements_avatars"));
}

} // namespace

// Each page is built from scratch, so the order of the calls only sets the order of the pictures.
void elementSheets(Shooter &shooter)
{
    cardsSheet(shooter);
    progressSheet(shooter);
    tilesSheet(shooter);
    avatarsSheet(shooter);
}

} // namespace gallery
