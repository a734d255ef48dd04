/*
 * Lays out and draws a figure with an icon above and a caption below, in a card. The height
 * function and the paint function add up the same icon, gaps and line height, so a change to one
 * must be made in the other. A private view widget holds the content, reports a height that
 * follows its width and paints; the tile wraps that view in the card and keeps its own copy of the
 * content for callers.
 */
#include "stat_tile.h"

#include "kit/icons.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmora {

namespace {

constexpr qreal kIconSize = 22;

QFont valueFont()
{
    return textFont(22, 900);
}

TextBlockStyle labelStyle()
{
    return TextBlockStyle{textFont(12), Brand::lavender, 1.2, 2, Qt::AlignLeft};
}

qreal valueHeight()
{
    return QFontMetricsF(valueFont()).height();
}

class ContentView final : public QWidget
{
public:
    explicit ContentView(const StatTileContent &content)
        : m_content(content)
    {
        // The ignored horizontal policy lets the layout give the view a width whatever its hint
        // says; the height then follows from that width.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(content.value + QStringLiteral(" ") + content.label);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return qCeil(statTileContentHeight(m_content, width));
    }
    QSize sizeHint() const override { return QSize(96, heightForWidth(96)); }
    // The width may go down to 24, but the height is taken at 96, as in the size hint.
    QSize minimumSizeHint() const override { return QSize(24, heightForWidth(96)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintStatTileContent(painter, rect(), m_content);
    }

private:
    StatTileContent m_content;
};

} // namespace

qreal statValueScale(const QString &value, qreal width)
{
    const qreal natural = QFontMetricsF(valueFont()).horizontalAdvance(value);
    // An empty value has no width and returns here, which avoids dividing by zero. A figure 120
    // wide in a width of 90 gets 0.75.
    if (natural <= width || natural <= 0)
        return 1;
    return std::max<qreal>(0, width) / natural;
}

qreal statTileContentHeight(const StatTileContent &content, qreal width)
{
    // Uses the unscaled line height, so shrinking a wide figure does not change the height.
    return kIconSize + 10 + valueHeight() + 2 + textBlockHeight(content.label, labelStyle(), width);
}

void paintStatTileContent(QPainter &painter, const QRectF &box, const StatTileContent &content)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Icons::paint(painter, QRectF(box.left(), box.top(), kIconSize, kIconSize), content.icon,
                 content.color, kIconSize);
    const qreal valueTop = box.top() + kIconSize + 10;
    const QFont font = valueFont();
    const QFontMetricsF metrics(font);
    const qreal scale = statValueScale(content.value, box.width());
    // This inner save keeps the shift and scale off the caption drawn afterwards.
    painter.save();
    // Scaled about the left end of the line's middle, so a shrunk figure stays in its row.
    painter.translate(box.left(), valueTop + valueHeight() / 2);
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(Brand::ice);
    // Centres the line on the origin: with an ascent of 20 and a descent of 6 the baseline lies 7
    // below it, and the line spans -13 to 13.
    painter.drawText(QPointF(0, (metrics.ascent() - metrics.descent()) / 2), content.value);
    painter.restore();
    const qreal labelTop = valueTop + valueHeight() + 2;
    paintTextBlock(painter, QRectF(box.left(), labelTop, box.width(), box.bottom() - labelTop),
                   content.label, labelStyle());
    painter.restore();
}

StatTile::StatTile(const QString &value, const QString &label, const QString &icon,
                   const QColor &color, QWidget *parent)
    : GlassCard(new ContentView(StatTileContent{value, label, icon, color}),
                QMargins(12, 14, 12, 14), {}, {}, {}, parent)
    , m_content{value, label, icon, color}
{
    setObjectName(QStringLiteral("stat_tile"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

} // namespace velmora
