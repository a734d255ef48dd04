/*
 * Turns one chapter's progress into a small coloured box with a title above and a status line
 * below. The words and colour are worked out once, when the chip is built, and painting reads only
 * that snapshot, so later progress needs a new chip. The painter is a free function taking content
 * and style, which lets the box be drawn without the widget.
 */
#include "chapter_chip.h"

#include "formatters.h"
#include "kit/icons.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QPainter>

namespace velmora {

// Learned wins over the number: a done chapter shows green and the word whatever its progress
// says. The announcement still speaks the percentage in both cases.
ChapterChipContent ChapterChipContent::of(const ChapterProgress &chapter)
{
    ChapterChipContent content;
    content.done = chapter.done;
    content.color = chapter.done ? QColor(Brand::green) : progressColor(chapter.progress);
    content.title = chapter.book + u' ' + chapter.chapter;
    content.status = chapter.done ? QStringLiteral("învățat") : wholeText(chapter.progress) + u'%';
    content.announcement = chapter.book + QStringLiteral(" capitolul ") + chapter.chapter +
                           QStringLiteral(", ") + wholeText(chapter.progress) +
                           QStringLiteral(" la sută");
    return content;
}

void paintChapterChip(QPainter &painter, const QRectF &box, const ChapterChipContent &content,
                      const ChapterChipStyle &style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Brand::at(content.color, style.border), 1));
    painter.setBrush(Brand::at(content.color, style.fill));
    // The 1-pixel pen is centred on the outline, so half a pixel is taken off each side; a
    // 108-wide box is outlined from 0.5 to 107.5 and the border stays inside it.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), style.radius, style.radius);

    const QRectF inner = box.adjusted(style.inset, style.inset, -style.inset, -style.inset);
    const QFont titleFont = textFont(style.titleSize, 800);
    const QFontMetricsF titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(Brand::white);
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(content.title, Qt::ElideRight, inner.width()));

    const QFont statusFont = textFont(style.statusSize);
    const QFontMetricsF statusMetrics(statusFont);
    // The icon and the word share a band as tall as the larger of them, which keeps them centred
    // on each other. The band hangs from the bottom edge, so a taller title font does not move it.
    const qreal lineHeight = std::max(style.iconSize, statusMetrics.height());
    const qreal top = inner.bottom() - lineHeight;
    Icons::paint(painter, QRectF(inner.left(), top, style.iconSize, lineHeight),
                 content.done ? u"check_circle" : u"timelapse", content.color, style.iconSize);
    // With the default style and a box starting at 0 the word begins at 10 + 15 + 4 = 29 and has
    // 98 - 29 = 69 pixels before it is elided.
    const qreal left = inner.left() + style.iconSize + style.iconGap;
    painter.setFont(statusFont);
    painter.setPen(content.color);
    painter.drawText(
        QRectF(left, top, inner.right() - left, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
        statusMetrics.elidedText(content.status, Qt::ElideRight, inner.right() - left));
    painter.restore();
}

ChapterChip::ChapterChip(const ChapterProgress &chapter, QWidget *parent)
    : QWidget(parent)
    , m_content(ChapterChipContent::of(chapter))
{
    setObjectName(QStringLiteral("home_chapter"));
    setAccessibleName(m_content.announcement);
    // The style's defaults are already in place here, so the hint gives 108 by 74, and the layout
    // cannot stretch the chip.
    setFixedSize(sizeHint());
}

QSize ChapterChip::sizeHint() const
{
    return m_style.size.toSize();
}

void ChapterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintChapterChip(painter, rect(), m_content, m_style);
}

} // namespace velmora
