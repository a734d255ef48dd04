/*
 * Draws an on/off switch and slides its thumb between the two ends. The drawing is a free function
 * of a position from 0 to 1, and the widget feeds it m_position, which the animation moves. Clicks
 * and setChecked() both lead to slide(), which animates or jumps to the end that matches
 * isChecked().
 */
#include "toggle_switch.h"

#include "motion.h"
#include "theme/brand.h"

#include <QPainter>

namespace velmora {

// The focus ring reaches almost 4 beyond the track (3 plus half the pen), so callers must leave
// that margin. The colours flip at position 0.5 rather than blend.
void paintToggleSwitch(QPainter &painter, const QRectF &track, qreal position, bool enabled,
                       bool focused, bool hovered)
{
    const ColorScheme colors = Brand::scheme();
    const qreal radius = track.height() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (focused) {
        painter.setPen(QPen(Brand::gold, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-3, -3, 3, 3), radius + 3, radius + 3);
    }
    const qreal onness = std::clamp(position, 0.0, 1.0);
    QColor trackFill = onness >= 0.5 ? colors.primary : colors.surfaceContainerHighest;
    QColor outline = onness >= 0.5 ? colors.primary : colors.outline;
    QColor thumb = onness >= 0.5 ? colors.onPrimary : Brand::lavender;
    if (!enabled) {
        trackFill = Brand::at(Brand::ice, onness >= 0.5 ? 0.12 : 0.06);
        outline = Brand::at(Brand::ice, 0.12);
        thumb = Brand::at(Brand::ice, 0.38);
    }
    painter.setPen(QPen(outline, 2));
    painter.setBrush(trackFill);
    painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    // The thumb grows from 16 to 24 as it travels to the on side.
    const qreal diameter = 16 + 8 * onness + (hovered && enabled ? 2 : 0);
    // The centre travels between the middles of the round ends. For a track of 52 × 32 that is
    // from 16 to 36, so at 0.5 it stands at 26 with a diameter of 20.
    const qreal left = track.left() + radius;
    const qreal right = track.right() - radius;
    const QPointF centre(left + (right - left) * onness, track.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
    painter.restore();
}

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide.setDuration(150);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
}

QSize ToggleSwitch::sizeHint() const
{
    return QSize(60, 40);
}

void ToggleSwitch::checkStateSet()
{
    slide();
}

// During a click QAbstractButton holds back checkStateSet(), so the slide has to be started here
// as well.
void ToggleSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    slide();
}

// Starts from the present position, so a second click halfway turns the thumb round without a
// jump. A switch set while hidden shows its final state at once.
void ToggleSwitch::slide()
{
    const qreal target = isChecked() ? 1 : 0;
    if (!isVisible() || Motion::reduced()) {
        // A slide still running would overwrite the position at its next tick.
        m_slide.stop();
        m_position = target;
        update();
        return;
    }
    m_slide.stop();
    m_slide.setStartValue(m_position);
    m_slide.setEndValue(target);
    m_slide.start();
}

void ToggleSwitch::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToggleSwitch::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // At the hinted size of 60 × 40 this leaves 4 on every side, room enough for the focus ring.
    const QRectF track(QPointF((width() - 52) / 2.0, (height() - 32) / 2.0), QSizeF(52, 32));
    paintToggleSwitch(painter, track, m_position, isEnabled(), hasFocus(), m_hovered);
}

} // namespace velmora
