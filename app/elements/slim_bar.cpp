/*
 * Draws a horizontal bar filled to a percentage, as a free function and as a widget that calls it
 * from its paint event. The widget keeps the value as given; clamping happens at each paint.
 */
#include "slim_bar.h"

#include "formatters.h"
#include "theme/brand.h"

#include <QPainter>

#include <cmath>

namespace velmora {

void paintSlimBar(QPainter &painter, const QRectF &box, double value)
{
    const qreal radius = box.height() / 2;
    // NaN is caught first, because std::clamp would hand it back unchanged.
    const double fraction = std::isnan(value) ? 0 : std::clamp(value / 100, 0.0, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::at(Brand::white, 0.09));
    painter.drawRoundedRect(box, radius, radius);
    if (fraction > 0) {
        painter.setBrush(progressColor(value));
        const QRectF filled(box.topLeft(), QSizeF(box.width() * fraction, box.height()));
        // A sliver shorter than the bar is tall keeps its round ends by clipping to the track.
        painter.setClipRect(filled);
        // At 3 % of a 120 by 7 bar the part is 3.6 wide: a full 7 by 7 circle is drawn and the
        // clip keeps its left 3.6.
        painter.drawRoundedRect(
            QRectF(box.topLeft(), QSizeF(std::max(filled.width(), box.height()), box.height())),
            radius, radius);
    }
    painter.restore();
}

SlimBar::SlimBar(double value, qreal height, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_height(height)
{
    setObjectName(QStringLiteral("slim_bar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The widget takes whole pixels while painting uses the exact height, so 6.5 leaves half a
    // pixel free below.
    setFixedHeight(qCeil(height));
}

void SlimBar::setValue(double value)
{
    m_value = value;
    update();
}

QSize SlimBar::sizeHint() const
{
    return QSize(120, qCeil(m_height));
}

void SlimBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSlimBar(painter, QRectF(0, 0, width(), m_height), m_value);
}

} // namespace velmora
