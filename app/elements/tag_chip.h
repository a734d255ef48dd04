#pragma once

#include "velmora_ui_export.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace velmora {

struct TagChipStyle
{
    qreal textSize = 12;
    qreal fill = 0.16; // share of the colour in the fill
    qreal radius = 8;
    QMargins padding{8, 4, 8, 4};
};

void paintTagChip(QPainter &painter, const QRectF &box, const QString &text, const QColor &color,
                  const TagChipStyle &style = {});

// A small compact label on a tint of its colour, without a border; not tappable.
class VELMORA_UI_EXPORT TagChip : public QWidget
{
    Q_OBJECT

public:
    TagChip(const QString &text, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    TagChipStyle m_style;
};

} // namespace velmora
