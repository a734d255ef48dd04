#pragma once

#include "core/dashboard.h"
#include "velmora_ui_export.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace velmora {

// What a chapter chip says, read from the chapter once.
struct ChapterChipContent
{
    QString title;        // "Daniel 3"
    QString status;       // "învățat" or "60%"
    QString announcement; // "Daniel capitolul 3, 60 la sută"
    QColor color;         // green when learned, else the progress colour
    bool done = false;

    static ChapterChipContent of(const ChapterProgress &chapter);
};

struct ChapterChipStyle
{
    QSizeF size{108, 74};
    qreal inset = 10;
    qreal radius = 16;
    qreal fill = 0.12;   // share of the colour in the fill
    qreal border = 0.45; // and in the 1-pixel border
    qreal titleSize = 13.5;
    qreal statusSize = 12.5;
    qreal iconSize = 15;
    qreal iconGap = 4;
};

// The box in the chapter's colour: the title at the top, the status icon and word at the bottom.
void paintChapterChip(QPainter &painter, const QRectF &box, const ChapterChipContent &content,
                      const ChapterChipStyle &style = {});

// One chapter of a child's strip; not tappable.
class VELMORA_UI_EXPORT ChapterChip : public QWidget
{
    Q_OBJECT

public:
    explicit ChapterChip(const ChapterProgress &chapter, QWidget *parent = nullptr);

    const ChapterChipContent &content() const { return m_content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChapterChipContent m_content;
    ChapterChipStyle m_style;
};

} // namespace velmora
