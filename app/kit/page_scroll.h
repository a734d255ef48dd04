#pragma once

#include "page_column.h"

#include <QColor>

class QScrollArea;
class QWidget;

namespace velmora {

// A page's vertical scroller: no frame, no horizontal bar, and see-through, so the page's own
// background shows behind its content.
// Its content keeps to a centred column at most `maxWidth` wide (see page_column.h).
QScrollArea *pageScroll(QWidget *content = nullptr, QWidget *parent = nullptr,
                        int maxWidth = kPageColumnMax);
// The same for a scroller made elsewhere (a subclass).
void setUpPageScroll(QScrollArea *scroll, int maxWidth = kPageColumnMax);

// Fills a page's background with one colour.
void fillPageBackground(QWidget *page, const QColor &color);

} // namespace velmora
