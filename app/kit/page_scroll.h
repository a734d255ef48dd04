#pragma once

#include <QColor>

class QScrollArea;
class QWidget;

namespace velmora {

// A page's vertical scroller: no frame, no horizontal bar, and see-through, so the page's own
// background shows behind its content.
QScrollArea *pageScroll(QWidget *content = nullptr, QWidget *parent = nullptr);
// The same for a scroller made elsewhere (a subclass).
void setUpPageScroll(QScrollArea *scroll);

// Fills a page's background with one colour.
void fillPageBackground(QWidget *page, const QColor &color);

} // namespace velmora
