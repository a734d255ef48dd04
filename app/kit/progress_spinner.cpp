/*
 * Draws a circular arc, either for a fixed fraction or for a phase that m_spin runs from 0 to 1 in
 * a loop. Each tick stores the phase and asks for a repaint, and follow() starts or stops the
 * animation when visibility or the fraction changes.
 */
#include "progress_spinner.h"

#include "theme/brand.h"

#include <QPainter>

#include <cmath>

namespace velmora {

void paintSpinner(QPainter &painter, const QRectF &box, const SpinnerStyle &style, qreal phase,
                  std::optional<qreal> fraction)
{
    // The pen is centred on the circle, so half a stroke lies outside it: a box of 36 with stroke
    // 4 gives a circle of 32.
    const qreal side = std::min(box.width(), box.height()) - style.stroke;
    const QRectF circle(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style.color, style.stroke, Qt::SolidLine, Qt::SquareCap));
    painter.setBrush(Qt::NoBrush);
    qreal start = 90;
    qreal span = 0;
    if (fraction) {
        // Negative spans run clockwise from 90, the top: 0.25 gives -90, a quarter turn.
        span = -360 * std::clamp(*fraction, 0.0, 1.0);
    } else {
        // The arc grows and shrinks while the whole turns, so the eye sees motion either way.
        const qreal wave = 0.5 + 0.5 * std::sin(2 * M_PI * phase);
        span = -(20 + 250 * wave);
        // Phase 0 gives start 30 and phase 1 gives -690, the same angle two turns on, with an
        // equal span of -145, so the loop has no jump.
        start = 90 - 720 * phase - 120 * wave;
    }
    // drawArc counts in sixteenths of a degree.
    if (span != 0)
        painter.drawArc(circle, qRound(start * 16), qRound(span * 16));
    painter.restore();
}

ProgressSpinner::ProgressSpinner(int diameter, qreal stroke, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_style{color.isValid() ? color : Brand::gold, stroke}
{
    setObjectName(QStringLiteral("progress_spinner"));
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Loading"));
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(1.0);
    m_spin.setDuration(1600);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_phase = value.toReal();
        update();
    });
}

void ProgressSpinner::setFraction(std::optional<qreal> fraction)
{
    m_fraction = fraction;
    follow();
    update();
}

QSize ProgressSpinner::sizeHint() const
{
    return QSize(m_diameter, m_diameter);
}

void ProgressSpinner::follow()
{
    const bool spin = isVisible() && !m_fraction;
    if (spin && m_spin.state() != QAbstractAnimation::Running)
        m_spin.start();
    else if (!spin)
        m_spin.stop();
}

void ProgressSpinner::showEvent(QShowEvent *)
{
    follow();
}

void ProgressSpinner::hideEvent(QHideEvent *)
{
    follow();
}

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSpinner(painter, rect(), m_style, m_phase, m_fraction);
}

} // namespace velmora
