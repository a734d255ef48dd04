#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace velmora {

// The family the program's texts are set in: on Linux an embedded one with every weight the
// screens use, registered on first use; empty where the platform's default font is kept.
QString uiFontFamily();
// The application's font in that family.
QFont uiFont();

// The UI family at a size in logical pixels, a weight on the 100..900 scale and
// an extra letter spacing in pixels.
QFont textFont(qreal pixelSize, int weight = 400, qreal letterSpacing = 0);

// A block of wrapped text with a line height (a multiple of the font size) and at most
// `maxLines` lines, the last one cut with an ellipsis; 0 lines means no limit.
struct TextBlockStyle
{
    QFont font;
    QColor color;
    qreal lineHeight = 0; // times the font's pixel size; 0: the font's own line spacing
    int maxLines = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// The height of one line of the style.
qreal lineAdvance(const TextBlockStyle &style);
// Height that `text` needs at `width`.
qreal textBlockHeight(const QString &text, const TextBlockStyle &style, qreal width);
// Draws `text` from the top of `box`; returns the height used.
qreal paintTextBlock(QPainter &painter, const QRectF &box, const QString &text,
                     const TextBlockStyle &style);

} // namespace velmora
