/*
 * Paints a short label centred on a rounded, translucent tint of its colour; the text itself is
 * white whatever the colour. The widget sizes itself from the text and its default style, then
 * passes both to the free function, which can take another style.
 */
#include "tag_chip.h"

#include "theme/brand.h"
#include "theme/typography.h"

#include <QPainter>

#include <cmath>

namespace velmora {

void paintTagChip(QPainter &painter, const QRectF &box, const QString &text, const QColor &color,
                  const TagChipStyle &style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::at(color, style.fill));
    painter.drawRoundedRect(box, style.radius, style.radius);
    painter.setFont(textFont(style.textSize, 600));
    painter.setPen(Brand::white);
    painter.drawText(box.marginsRemoved(QMarginsF(style.padding)), Qt::AlignCenter, text);
    painter.restore();
}

TagChip::TagChip(const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setObjectName(QStringLiteral("tag_chip"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TagChip::sizeHint() const
{
    // Must be the same font as in the paint function, or the padding around the text would come
    // out wrong.
    const QFontMetricsF metrics(textFont(m_style.textSize, 600));
    const QMargins &padding = m_style.padding;
    // With the default padding, text 40.3 wide is rounded up to 41 and the chip becomes 57 wide.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))) + padding.left() +
                padding.right(),
            static_cast<int>(std::ceil(metrics.height())) + padding.top() + padding.bottom()};
}

void TagChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintTagChip(painter, rect(), m_text, m_color, m_style);
}

} // namespace velmora
