/*
 * Paints a rounded, bordered panel behind whatever is put in its vertical layout. Items there
 * touch each other, as the spacing is 0.
 */
#include "card.h"

#include "theme/brand.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

Card::Card(QMargins inset, QWidget *parent, std::optional<QColor> fill)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_fill(fill)
{
    setObjectName(QStringLiteral("card"));
    m_layout->setContentsMargins(inset);
    m_layout->setSpacing(0);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A pen 1 wide straddles its path; half a pixel inwards, the border stays whole inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter.fillPath(shape, m_fill.value_or(Brand::at(Brand::white, 0.06)));
    painter.setPen(QPen(Brand::at(Brand::white, 0.08), 1));
    painter.drawPath(shape);
}

} // namespace velmora
