/*
 * Shows a widget as a sheet: showBottomSheet wraps it in a SheetFrame, hands the frame to the
 * stack as a modal route and awaits the result. The frame paints the panel and its handle, and
 * takes its height from the content.
 */
#include "bottom_sheet.h"

#include "screen_stack.h"
#include "theme/brand.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

SheetFrame::SheetFrame(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("bottom_sheet"));
    // Room for the grab handle at the top.
    m_layout->setContentsMargins(0, 22, 0, 0);
    m_layout->addWidget(content);
}

int SheetFrame::heightForWidth(int width) const
{
    // Both heights include the layout's margins, so the handle's 22 pixels are already counted.
    return m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width)
                                         : m_layout->sizeHint().height();
}

QSize SheetFrame::sizeHint() const
{
    return QSize(640, heightForWidth(640));
}

void SheetFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = 28;
    QPainterPath shape;
    // The shape runs one radius past the bottom edge, where the widget clips it, so only the top
    // corners look round.
    shape.addRoundedRect(QRectF(0, 0, width(), height() + radius), radius, radius);
    painter.fillPath(shape, Brand::navy);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::at(Brand::lavender, 0.4));
    painter.drawRoundedRect(QRectF(width() / 2.0 - 16, 9, 32, 4), 2, 2);
}

QCoro::Task<QVariant> showBottomSheet(ScreenStack &stack, QWidget *content, bool dismissible)
{
    auto *frame = new SheetFrame(content);
    co_return co_await stack.showModal(frame, ScreenStack::RouteKind::sheet, dismissible);
}

} // namespace velmora
