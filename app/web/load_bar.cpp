/*
 * Turns a load progress from 0 to 1 into a thin gold strip. setProgress() clamps the value, hides
 * the strip at 1 and runs the endless sweep only at 0; each animation tick stores a phase and asks
 * for a repaint, and painting reads the two stored numbers.
 */
#include "load_bar.h"

#include "theme/brand.h"

#include <QPainter>

namespace velmora {

LoadBar::LoadBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("web_load_bar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(kHeight);
    m_sweep.setStartValue(0.0);
    m_sweep.setEndValue(1.0);
    m_sweep.setDuration(1400);
    m_sweep.setLoopCount(-1);
    connect(&m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_phase = value.toReal();
        update();
    });
    setProgress(0);
}

void LoadBar::setProgress(qreal progress)
{
    m_progress = std::clamp<qreal>(progress, 0, 1);
    setVisible(m_progress < 1);
    if (isIndeterminate() && isVisibleTo(parentWidget()))
        m_sweep.start();
    else
        m_sweep.stop();
    update();
}

void LoadBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isIndeterminate()) {
        // A third of the width travelling from the left edge to beyond the right one.
        const qreal span = width() / 3.0;
        // At a width of 300 the span is 100, so left goes from -100 at phase 0 through 100 at 0.5
        // to 300 at 1. Both ends lie outside the bar, which hides the jump when the loop restarts.
        const qreal left = -span + m_phase * (width() + span);
        painter.fillRect(QRectF(left, 0, span, height()), Brand::gold);
        return;
    }
    painter.fillRect(QRectF(0, 0, width() * m_progress, height()), Brand::gold);
}

} // namespace velmora
