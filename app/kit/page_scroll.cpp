/*
 * Sets up see-through scroll areas whose content is centred by capScrollColumn, and paints a
 * page's background through its palette.
 */
#include "page_scroll.h"

#include <QScrollArea>

namespace velmora {

QScrollArea *pageScroll(QWidget *content, QWidget *parent, int maxWidth)
{
    auto *scroll = new QScrollArea(parent);
    setUpPageScroll(scroll, maxWidth);
    if (content)
        scroll->setWidget(content);
    return scroll;
}

void setUpPageScroll(QScrollArea *scroll, int maxWidth)
{
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // QScrollArea::setWidget turns on background filling for its content, which would cover the
    // page.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    capScrollColumn(scroll, maxWidth);
}

void fillPageBackground(QWidget *page, const QColor &color)
{
    // Without it a plain child widget does not paint its Window colour.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, color);
    page->setPalette(palette);
}

} // namespace velmora
