/*
 * Shows one icon in a widget whose size is fixed at construction; a later change of name or colour
 * only repaints, since neither affects the size.
 */
#include "icon_view.h"

#include "icons.h"

#include <QPainter>

namespace velmora {

IconView::IconView(const QString &name, qreal size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_color(color)
{
    // sizeHint() reads m_size, which the initialiser list has already set.
    setFixedSize(sizeHint());
}

void IconView::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void IconView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize IconView::sizeHint() const
{
    // Rounded up so that a fractional size still fits: 18.5 gives 19.
    const int side = qCeil(m_size);
    return QSize(side, side);
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Icons::paint(painter, rect(), m_name, m_color, m_size);
}

} // namespace velmora
