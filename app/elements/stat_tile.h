#pragma once

#include "glass_card.h"
#include "velmora_ui_export.h"

#include <QColor>

class QPainter;

namespace velmora {

struct StatTileContent
{
    QString value;
    QString label;
    QString icon;
    QColor color;
};

// The figure scales down as a whole when it is wider than `width`; 1 when it fits.
qreal statValueScale(const QString &value, qreal width);
qreal statTileContentHeight(const StatTileContent &content, qreal width);
void paintStatTileContent(QPainter &painter, const QRectF &box, const StatTileContent &content);

// A figure with its caption inside a glass card: the icon in its colour, the value (22 px,
// heaviest), the muted caption of at most two lines. In a row, tiles share the width equally.
class VELMORA_UI_EXPORT StatTile : public GlassCard
{
    Q_OBJECT

public:
    StatTile(const QString &value, const QString &label, const QString &icon, const QColor &color,
             QWidget *parent = nullptr);

    const StatTileContent &content() const { return m_content; }

private:
    StatTileContent m_content;
};

} // namespace velmora
