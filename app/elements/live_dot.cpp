/*
 * Draws a glowing red dot and, as a widget, makes it pulse while it is shown. The show event
 * creates or resumes one looping animation, its ticks store the opacity and ask for a repaint, and
 * the hide event pauses it. The paint event hands the stored opacity to the free function, which
 * needs no widget.
 */
#include "live_dot.h"

#include "kit/motion.h"
#include "theme/brand.h"

#include <QPainter>
#include <QRadialGradient>

namespace velmora {

namespace {
constexpr qreal kDot = 11;
constexpr qreal kGlow = 8;
} // namespace

void paintLiveDot(QPainter &painter, const QPointF &centre, qreal opacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied with the painter's own opacity, so a caller's fade still counts: 0.5 with 0.6
    // gives 0.3.
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    const qreal reach = kDot / 2 + kGlow;
    QRadialGradient glow(centre, reach);
    glow.setColorAt(0, Brand::at(Brand::red, 0.7));
    // This stop lies at the dot's edge, 5.5 of 13.5 or about 0.41, so the fade from 0.5 to nothing
    // happens outside the solid dot.
    glow.setColorAt(kDot / 2 / reach, Brand::at(Brand::red, 0.5));
    glow.setColorAt(1, Brand::at(Brand::red, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, reach, reach);
    painter.setBrush(Brand::red);
    painter.drawEllipse(centre, kDot / 2, kDot / 2);
    painter.restore();
}

LiveDot::LiveDot(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("live_dot"));
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize LiveDot::sizeHint() const
{
    const int side = qCeil(kDot + 2 * kGlow);
    return QSize(side, side);
}

void LiveDot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // With reduced motion no animation is started and the opacity keeps its present value, which
    // is 1 until a pulse has run.
    if (Motion::reduced())
        return;
    if (!m_pulse) {
        m_pulse = new QVariantAnimation(this);
        m_pulse->setDuration(2200);
        m_pulse->setStartValue(0.35);
        m_pulse->setKeyValueAt(0.5, 1.0);
        // Equal to the start value, so the endless loop has no jump where it wraps.
        m_pulse->setEndValue(0.35);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_opacity = value.toReal();
            update();
        });
        m_pulse->start();
    } else if (m_pulse->state() == QAbstractAnimation::Paused) {
        m_pulse->resume();
    }
}

void LiveDot::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_pulse && m_pulse->state() == QAbstractAnimation::Running)
        m_pulse->pause();
}

void LiveDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLiveDot(painter, QRectF(rect()).center(), m_opacity);
}

} // namespace velmora
