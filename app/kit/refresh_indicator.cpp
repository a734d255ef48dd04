/*
 * Paints a round badge whose arc shows either the pull's progress or a running spin; m_spinning
 * chooses which, while m_spin supplies the phase.
 */
#include "refresh_indicator.h"

#include "theme/brand.h"

#include <QPainter>

namespace velmora {

RefreshIndicator::RefreshIndicator(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("refresh_indicator"));
    setFixedSize(sizeHint());
    // Presses on the badge go through to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(1.0);
    m_spin.setDuration(1600);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_phase = value.toReal();
        update();
    });
}

void RefreshIndicator::setProgress(qreal progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void RefreshIndicator::setSpinning(bool spinning)
{
    m_spinning = spinning;
    // Show the indicator before asking it to spin, as RefreshList::refresh does: being shown later
    // does not start the animation.
    if (spinning && isVisible())
        m_spin.start();
    else
        m_spin.stop();
    update();
}

void RefreshIndicator::hideEvent(QHideEvent *)
{
    m_spin.stop();
}

void RefreshIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(Brand::at(Brand::black, 0.25), 1));
    painter.setBrush(Brand::navy);
    painter.drawEllipse(disc);
    const QRectF arc = disc.adjusted(9, 9, -9, -9);
    const SpinnerStyle style{Brand::gold, 2.5};
    // A full pull stops at 0.8 of the circle, 288 degrees; half a pull gives 0.4, 144 degrees.
    if (m_spinning)
        paintSpinner(painter, arc, style, m_phase);
    else
        paintSpinner(painter, arc, style, 0, m_progress * 0.8);
}

} // namespace velmora
