/*
 * Draws a round, icon-only button from plain fields: the setters store a value and call update(),
 * and paintEvent() later turns the fields into pixels. Hover is tracked here through enter and
 * leave events, while the pressed, focused and enabled states are read from Qt at paint time.
 * State circle, icon and badge are drawn in that order, so the badge lies on top. paintBadge() is
 * a free function that takes all it needs as arguments, so it works without a button.
 */
#include "icon_button.h"

#include "icons.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmora {

// An invalid colour, which is the default argument, selects Brand::ice.
IconButton::IconButton(const QString &icon, const QString &tooltip, QWidget *parent, qreal iconSize,
                       const QColor &color)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_iconSize(iconSize)
    , m_color(color.isValid() ? color : Brand::ice)
    , m_badgeColor(Brand::red)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Fixed in both directions, so a layout keeps the button at sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setIconName(const QString &icon)
{
    m_icon = icon;
    update();
}

void IconButton::setIconColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconButton::setBadgeCount(int count)
{
    if (count == m_badge)
        return;
    m_badge = count;
    update();
}

void IconButton::setBadgeColor(const QColor &color)
{
    m_badgeColor = color;
    update();
}

QSize IconButton::sizeHint() const
{
    // 8 px of room on each side of the icon, but never below 48: a 24 px icon gives max(48, 40) =
    // 48, a 40 px icon gives 56.
    const int side = std::max(48, qCeil(m_iconSize + 16));
    return QSize(side, side);
}

void IconButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(4, 4, -4, -4);
    // State layers in the icon's colour, as Material draws them.
    qreal layer = 0;
    // One layer at most, the first match winning: a focused button under the pointer stays at 0.12
    // and does not drop to the hover value.
    if (isDown())
        layer = 0.12;
    else if (hasFocus())
        layer = 0.12;
    else if (m_hovered)
        layer = 0.08;
    if (layer > 0 && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::at(m_color, layer));
        painter.drawEllipse(circle);
    }
    const QColor color = isEnabled() ? m_color : Brand::at(Brand::ice, 0.38);
    Icons::paint(painter, rect(), m_icon, color, m_iconSize);
    if (m_badge > 0) {
        // The top-right corner of the centred icon: in a 48 px button with a 24 px icon this is
        // (36, 12), and paintBadge() then starts the pill at (26, 10).
        const QPointF anchor(width() / 2.0 + m_iconSize / 2, height() / 2.0 - m_iconSize / 2);
        paintBadge(painter, anchor, m_badge, m_badgeColor);
    }
}

void paintBadge(QPainter &painter, const QPointF &anchor, int count, const QColor &background)
{
    const QString text = QString::number(count);
    const QFont font = textFont(11, 600);
    const QFontMetricsF metrics(font);
    const qreal height = 16;
    // Never narrower than it is tall, so short text gives a circle; longer text gets 4 px on each
    // side.
    const qreal width = std::max(height, metrics.horizontalAdvance(text) + 8);
    // The pill hangs over the icon's corner, as far in as it is tall.
    const QRectF pill(anchor.x() - height / 2 - 2, anchor.y() - 2, width, height);
    // The painter belongs to the caller, so its font, pen and brush are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(pill, height / 2, height / 2);
    painter.setFont(font);
    painter.setPen(Brand::white);
    painter.drawText(pill, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace velmora
