/*
 * Draws a percentage as a ring with the figure in its middle and animates it from value to value.
 * A new value is stored at once, but the arc first moves when the widget is shown, filling from 0.
 * Each animation tick updates the shown value, which asks for a repaint only if the result differs
 * from what the paint event last recorded.
 */
#include "progress_ring.h"

#include "formatters.h"
#include "kit/motion.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QConicalGradient>
#include <QPainter>
#include <QtMath>

#include <cmath>

namespace velmora {

void paintProgressRing(QPainter &painter, const QRectF &square, qreal stroke, double shown)
{
    // The pen straddles its path, so the circle lies half a stroke inside the square to keep the
    // outer edge within it.
    const QRectF circle = square.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const QColor color = progressColor(shown);
    const qreal fraction = ProgressRing::fractionOf(shown);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Brand::at(Brand::white, 0.09), stroke));
    painter.drawEllipse(circle);
    if (fraction > 0) {
        // The sweep runs counter-clockwise in Qt, so the full colour sits at its start (the top,
        // seen from the clockwise end of the arc) and 70 % at its end. Its seam turns back by
        // the round cap's width: at the top itself it would light the cap in full colour, a
        // bright notch before the arc's dim start.
        const qreal capDegrees = qRadiansToDegrees(stroke / 2 / (circle.width() / 2)) + 1;
        // With the default size 92 and stroke 9 the radius is 41.5, the cap takes about 6.2
        // degrees, and the seam lands near 97.2.
        QConicalGradient sweep(circle.center(), 90 + capDegrees);
        sweep.setColorAt(0, color);
        sweep.setColorAt(1, Brand::at(color, 0.7));
        painter.setPen(QPen(QBrush(sweep), stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, with negative spans clockwise: 25 % gives
        // -1440 from the top.
        painter.drawArc(circle, 90 * 16, -qRound(fraction * 360 * 16));
    }
    painter.setFont(textFont(0.24 * square.width(), 900));
    painter.setPen(Brand::ice);
    painter.drawText(square, Qt::AlignCenter,
                     QStringLiteral("%1%").arg(static_cast<long long>(std::round(shown))));
    painter.restore();
}

ProgressRing::ProgressRing(double value, qreal size, qreal stroke, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_size(size)
    , m_stroke(stroke)
{
    setObjectName(QStringLiteral("progress_ring"));
    setFixedSize(sizeHint());
    setAccessibleName(announcement());
    m_fill.setDuration(900);
    m_fill.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fill, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &shown) { setShown(shown.toDouble()); });
}

double ProgressRing::clampValue(double value)
{
    // NaN compares false with both bounds, so std::clamp would pass it on.
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 100.0);
}

qreal ProgressRing::fractionOf(double shown)
{
    return clampValue(shown) / 100;
}

// Reads the target, not the moving figure, so the accessible name is right before the arc arrives:
// 72.5 is read as 73.
QString ProgressRing::announcement() const
{
    // Halves round away from zero.
    return QStringLiteral("Progres %1 la sută")
        .arg(static_cast<long long>(std::round(clampValue(m_value))));
}

QSize ProgressRing::sizeHint() const
{
    const int side = qCeil(m_size);
    return QSize(side, side);
}

void ProgressRing::setValue(double value)
{
    m_value = value;
    setAccessibleName(announcement());
    if (m_shownOnce)
        animateTo(clampValue(value));
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    animateTo(clampValue(m_value));
}

void ProgressRing::animateTo(double target)
{
    // Stopping first leaves the shown value where the old run got to, and the new run starts from
    // there.
    m_fill.stop();
    if (Motion::reduced() || target == m_shown) {
        setShown(target);
        return;
    }
    m_fill.setStartValue(m_shown);
    m_fill.setEndValue(target);
    m_fill.start();
}

void ProgressRing::setShown(double shown)
{
    m_shown = shown;
    const qreal fraction = fractionOf(shown);
    const QColor color = progressColor(shown);
    // Compared with the last paint rather than the last tick; the painted fraction starts at -1,
    // which no clamped value gives, so nothing matches before the first paint.
    if (fraction == m_paintedFraction && color == m_paintedColor)
        return;
    update();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    m_paintedFraction = fractionOf(m_shown);
    m_paintedColor = progressColor(m_shown);
    QPainter painter(this);
    paintProgressRing(painter, QRectF(QPointF(0, 0), QSizeF(m_size, m_size)), m_stroke, m_shown);
    emit repainted();
}

} // namespace velmora
