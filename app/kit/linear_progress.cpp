/*
 * Draws a filled share of the track or, without a value, a segment moved by an endless animation
 * that runs m_phase from 0 to 1. Setting a value, showing and hiding all lead to follow(), the one
 * place that starts or stops the animation.
 */
#include "linear_progress.h"

#include "theme/brand.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmora {

namespace {
constexpr int kHeight = 6;
} // namespace

LinearProgress::LinearProgress(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("linear_progress"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_sweep.setStartValue(0.0);
    m_sweep.setEndValue(1.0);
    m_sweep.setDuration(1400);
    m_sweep.setLoopCount(-1);
    connect(&m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &phase) {
        m_phase = phase.toReal();
        update();
    });
}

void LinearProgress::setValue(std::optional<double> value)
{
    // Clamped before the comparison, so 1.5 followed by 2.0 counts as no change.
    if (value)
        value = std::clamp(*value, 0.0, 1.0);
    if (value == m_value)
        return;
    m_value = value;
    follow();
    update();
}

QSize LinearProgress::sizeHint() const
{
    return QSize(200, kHeight);
}

QSize LinearProgress::minimumSizeHint() const
{
    return QSize(40, kHeight);
}

void LinearProgress::follow()
{
    const bool sweep = isVisible() && !m_value;
    if (sweep && m_sweep.state() != QAbstractAnimation::Running)
        m_sweep.start();
    else if (!sweep)
        m_sweep.stop();
}

void LinearProgress::showEvent(QShowEvent *)
{
    // Qt has already updated isVisible() when the show and hide events arrive, so follow() can
    // rely on it.
    follow();
}

void LinearProgress::hideEvent(QHideEvent *)
{
    follow();
}

void LinearProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - kHeight) / 2.0, width(), kHeight);
    const qreal radius = kHeight / 2.0;
    // The clip cuts the segment at the track's rounded ends while it is partly outside.
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    painter.setClipPath(clip);
    painter.fillRect(track, Brand::at(Brand::white, 0.12));
    QRectF part = track;
    if (m_value) {
        part.setWidth(track.width() * *m_value);
    } else {
        // A third of the track, entering on the left and leaving on the right.
        const qreal length = track.width() / 3;
        // On a 300 px track the segment is 100 px long and its left edge runs from -100 through
        // 100 at half phase to 300. setLeft() keeps the right edge and so changes the width, which
        // is why the width is set after it.
        part.setLeft(track.left() - length + (track.width() + length) * m_phase);
        part.setWidth(length);
    }
    QPainterPath bar;
    bar.addRoundedRect(part, radius, radius);
    painter.fillPath(bar, Brand::gold);
}

} // namespace velmora
