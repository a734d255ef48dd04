/*
 * Measures and paints wrapped text, and spares layouts repeated line breaking by caching the
 * natural width and the last measured height. Changing the text or the style marks both as unknown
 * and asks for a new layout and a repaint.
 */
#include "text_block.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmora {

TextBlock::TextBlock(const QString &text, const TextBlockStyle &style, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void TextBlock::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_naturalWidth = m_measuredWidth = -1;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// Does not compare with the old style as setText does with the text, so each call measures anew.
void TextBlock::setStyle(const TextBlockStyle &style)
{
    m_style = style;
    m_naturalWidth = m_measuredWidth = -1;
    updateGeometry();
    update();
}

qreal TextBlock::naturalWidth() const
{
    if (m_naturalWidth < 0) {
        const QFontMetricsF metrics(m_style.font);
        // Only the line breaks in the text itself count here; the longest of those lines sets the
        // width.
        qreal widest = 0;
        for (const QString &line : m_text.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        m_naturalWidth = widest;
    }
    return m_naturalWidth;
}

int TextBlock::heightForWidth(int width) const
{
    if (m_text.isEmpty())
        return 0;
    // The width must exceed the rounded one: a natural width of 99.3 rounds up to 100, so 101 is
    // the first to skip the measuring. That is why sizeHint adds 1.
    if (!m_text.contains(QLatin1Char('\n')) && width > qCeil(naturalWidth()))
        return qCeil(lineAdvance(m_style));
    if (width != m_measuredWidth) {
        m_measuredHeight = qCeil(textBlockHeight(m_text, m_style, width));
        m_measuredWidth = width;
    }
    return m_measuredHeight;
}

QSize TextBlock::sizeHint() const
{
    // Wide enough for the text on one line, up to a comfortable reading width.
    const int width = std::min(qCeil(naturalWidth()) + 1, 480);
    return QSize(width, heightForWidth(width));
}

QSize TextBlock::minimumSizeHint() const
{
    // A width of 0 lets a layout squeeze the block freely, while one line of height is kept. The
    // line height is a factor: 1.5 at 16 pixels gives 24.
    const QFontMetricsF metrics(m_style.font);
    const qreal line = m_style.lineHeight > 0 ? m_style.lineHeight * m_style.font.pixelSize()
                                              : metrics.lineSpacing();
    return QSize(0, m_text.isEmpty() ? 0 : qCeil(line));
}

void TextBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintTextBlock(painter, rect(), m_text, m_style);
}

TextBlock *textBlock(const QString &text, qreal pixelSize, int weight, const QColor &color,
                     int maxLines, qreal lineHeight, Qt::Alignment alignment)
{
    TextBlockStyle style;
    style.font = textFont(pixelSize, weight);
    style.color = color;
    style.maxLines = maxLines;
    style.lineHeight = lineHeight;
    style.alignment = alignment;
    return new TextBlock(text, style);
}

} // namespace velmora
