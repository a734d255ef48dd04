/*
 * Draws a section heading as one line of text in a strip with room above and below. The size hints
 * and the painting share one font and the same margins, so a change to either must reach both.
 */
#include "section_title.h"

#include "theme/brand.h"
#include "theme/typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmora {

namespace {
constexpr int kAbove = 22;
constexpr int kBelow = 10;
constexpr int kSide = 4;

QFont titleFont()
{
    return textFont(12.5, 800, 1.4);
}
} // namespace

SectionTitle::SectionTitle(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text.toUpper())
{
    setObjectName(QStringLiteral("section_title"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

QSize SectionTitle::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    return QSize(qCeil(metrics.horizontalAdvance(m_text)) + 2 * kSide,
                 kAbove + qCeil(metrics.height()) + kBelow);
}

QSize SectionTitle::minimumSizeHint() const
{
    // Zero width lets a narrow layout squeeze the title, which is then cut with an ellipsis.
    return QSize(0, sizeHint().height());
}

// Usable without a widget; the text is drawn as given, so the caller does the upper-casing.
void SectionTitle::paint(QPainter &painter, const QRectF &box, const QString &text)
{
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Brand::lavender);
    const qreal room = box.width() - 2 * kSide;
    // Drawing at a point sets the baseline, so the ascent is added to the top gap.
    painter.drawText(QPointF(box.left() + kSide, box.top() + kAbove + metrics.ascent()),
                     metrics.elidedText(text, Qt::ElideRight, std::max<qreal>(0, room)));
    painter.restore();
}

void SectionTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_text);
}

} // namespace velmora
