/*
 * Draws a 24-hour dial and turns a point on it back into an hour or a minute. Painting and hit
 * testing share the ring radii and the same angles, in turns clockwise from 12 o'clock, so a
 * change to either must hold for both. ClockDial adds the mode, the value and the mouse: press and
 * drag go through pickAt, and the release ends the pick.
 */
#include "clock_dial.h"

#include "theme/brand.h"
#include "theme/typography.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace velmora {

namespace {

constexpr qreal kLabelRadius = 24; // the selected label sits in a circle this wide

struct Ring
{
    qreal outer;
    qreal inner;
};

// In a box of 256 the rings lie at 128 - 28 = 100 and 128 - 64 = 64. A label circle of 24 on the
// outer ring reaches 124, just inside the dial.
Ring rings(const QRectF &box)
{
    const qreal radius = std::min(box.width(), box.height()) / 2;
    return Ring{radius - 28, radius - 64};
}

// Angle of a position on the dial, clockwise from 12 o'clock, in turns.
qreal turnOf(int position, int positions)
{
    return static_cast<qreal>(position) / positions;
}

// Sine for x and minus cosine for y put turn 0 at the top and run clockwise, since y grows
// downwards: turn 0.25 lies right of the centre.
QPointF pointAt(const QPointF &centre, qreal radius, qreal turn)
{
    const qreal angle = turn * 2 * M_PI;
    return QPointF(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle));
}

QString label(DialMode mode, int value)
{
    if (mode == DialMode::minutes)
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    return value == 0 ? QStringLiteral("00") : QString::number(value);
}

} // namespace

void paintClockDial(QPainter &painter, const QRectF &box, DialMode mode, int value)
{
    const ColorScheme colors = Brand::scheme();
    const QPointF centre = box.center();
    const qreal radius = std::min(box.width(), box.height()) / 2;
    const Ring ring = rings(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.surfaceContainerHighest);
    painter.drawEllipse(centre, radius, radius);

    // Where the hand points.
    QPointF tip;
    if (mode == DialMode::hours) {
        // Hour 15 goes to the inner ring at 15 % 12 = 3, pointing right; 0 and 12 are both at the
        // top, on different rings.
        const bool inner = value >= 12;
        tip = pointAt(centre, inner ? ring.inner : ring.outer, turnOf(value % 12, 12));
    } else {
        tip = pointAt(centre, ring.outer, turnOf(value, 60));
    }
    painter.setBrush(colors.primary);
    painter.drawEllipse(centre, 4, 4);
    painter.setPen(QPen(colors.primary, 2));
    painter.drawLine(centre, tip);
    painter.setPen(Qt::NoPen);
    // Drawn before the labels, so that the selected one stays readable on its circle.
    painter.drawEllipse(tip, kLabelRadius, kLabelRadius);

    const auto drawLabel = [&](const QPointF &at, const QString &text, bool selected, qreal size) {
        painter.setFont(textFont(size, selected ? 700 : 400));
        painter.setPen(selected ? colors.onPrimary : colors.onSurface);
        painter.drawText(QRectF(at.x() - kLabelRadius, at.y() - kLabelRadius, 2 * kLabelRadius,
                                2 * kLabelRadius),
                         Qt::AlignCenter, text);
    };
    if (mode == DialMode::hours) {
        for (int hour = 0; hour < 24; ++hour) {
            const bool inner = hour >= 12;
            const QPointF at =
                pointAt(centre, inner ? ring.inner : ring.outer, turnOf(hour % 12, 12));
            drawLabel(at, label(mode, hour), hour == value, inner ? 14 : 16);
        }
    } else {
        // Only every fifth minute has a label: at 7 none is selected, and the circle stands
        // between 05 and 10.
        for (int minute = 0; minute < 60; minute += 5)
            drawLabel(pointAt(centre, ring.outer, turnOf(minute, 60)), label(mode, minute),
                      minute == value, 16);
    }
    painter.restore();
}

// Points outside the circle count too, so a drag may leave the dial. The distance from the centre
// matters only for hours.
int clockDialValueAt(const QRectF &box, DialMode mode, const QPointF &point)
{
    const QPointF centre = box.center();
    const QPointF offset = point - centre;
    // atan2 with x first and y negated measures clockwise from the top, but gives the left half as
    // negative: 9 o'clock comes out as -0.25 and becomes 0.75.
    qreal turn = std::atan2(offset.x(), -offset.y()) / (2 * M_PI);
    if (turn < 0)
        turn += 1;
    // Just before the top, rounding reaches a full circle: turn 0.995 gives 59.7, rounds to 60 and
    // wraps to 0. Hours wrap the same way at 12.
    if (mode == DialMode::minutes)
        return static_cast<int>(std::lround(turn * 60)) % 60;
    const int hour = static_cast<int>(std::lround(turn * 12)) % 12;
    const Ring ring = rings(box);
    const qreal distance = std::hypot(offset.x(), offset.y());
    // The border is halfway between the rings, at 82 in a box of 256: at 3 o'clock a distance of
    // 70 means 15 and 90 means 3.
    const bool inner = distance < (ring.outer + ring.inner) / 2;
    return inner ? hour + 12 : hour;
}

ClockDial::ClockDial(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("clock_dial"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

// The value is kept, so hour 15 would show as minute 15 until the caller sets the one for the new
// mode.
void ClockDial::setMode(DialMode mode)
{
    m_mode = mode;
    update();
}

void ClockDial::setValue(int value)
{
    m_value = value;
    update();
}

QRectF ClockDial::dialBox() const
{
    return QRectF(rect());
}

void ClockDial::pickAt(const QPointF &point)
{
    const int value = clockDialValueAt(dialBox(), m_mode, point);
    if (value != m_value) {
        m_value = value;
        update();
    }
    // Sent even when the value is unchanged, so pressing the number already shown still counts as
    // a pick. setValue sends nothing.
    emit valuePicked(value);
}

void ClockDial::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintClockDial(painter, dialBox(), m_mode, m_value);
}

void ClockDial::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pickAt(event->position());
}

void ClockDial::mouseMoveEvent(QMouseEvent *event)
{
    // A move event has no button() of its own; buttons() tells which are held down.
    if (event->buttons() & Qt::LeftButton)
        pickAt(event->position());
}

void ClockDial::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit pickFinished();
}

} // namespace velmora
