/*
 * Lays out and paints the inside of a tappable card: an icon badge, a one-line title and a
 * subtitle, stacked from the top. Measuring and painting are separate functions that walk the same
 * stack, so a gap or font changed in one has to change in the other. A small widget ties them to
 * Qt's layouts, and the card wraps that widget in a gradient glass panel.
 */
#include "action_card.h"

#include "kit/icons.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmora {

namespace {

constexpr qreal kBadge = 44; // the 24 px icon with 10 around it

QFont titleFont()
{
    return textFont(17, 800);
}

TextBlockStyle subtitleStyle()
{
    return TextBlockStyle{textFont(12.5), Brand::at(Brand::white, 0.72), 1.25, 2, Qt::AlignLeft};
}

// An empty list stops a build with assertions on; in other builds it falls back to gold, so
// constFirst() is not reached without an element.
QColor firstOf(const QList<QColor> &colors)
{
    Q_ASSERT_X(!colors.isEmpty(), "ActionCard", "needs at least one colour");
    return colors.isEmpty() ? Brand::gold : colors.constFirst();
}

QColor lastOf(const QList<QColor> &colors)
{
    return colors.isEmpty() ? Brand::gold : colors.constLast();
}

class ContentView final : public QWidget
{
public:
    explicit ContentView(const ActionCardContent &content)
        : m_content(content)
    {
        // Ignored leaves the width to the layout, and the height follows from it, since a narrower
        // card can wrap the subtitle onto a second line.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Clicks pass through to the widget underneath, so the content does not swallow the card's
        // tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rounded up, so a measured 101.2 becomes 102; dropping the fraction could clip the last
        // line.
        return qCeil(actionCardContentHeight(m_content, width));
    }
    QSize sizeHint() const override { return QSize(160, heightForWidth(160)); }
    QSize minimumSizeHint() const override { return QSize(60, heightForWidth(160)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintActionCardContent(painter, rect(), m_content);
    }

private:
    ActionCardContent m_content;
};

} // namespace

qreal actionCardContentHeight(const ActionCardContent &content, qreal width)
{
    return kBadge + 14 + QFontMetricsF(titleFont()).height() + 4 +
           textBlockHeight(content.subtitle, subtitleStyle(), width);
}

void paintActionCardContent(QPainter &painter, const QRectF &box, const ActionCardContent &content)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF badge(box.left(), box.top(), kBadge, kBadge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::at(content.badgeColor, 0.25));
    painter.drawRoundedRect(badge, 14, 14);
    Icons::paint(painter, badge, content.icon, Brand::white, 24);

    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    // For a box whose top is 0 the title starts at 44 + 14 = 58, the same offset
    // actionCardContentHeight() adds up.
    const qreal titleTop = badge.bottom() + 14;
    painter.setFont(font);
    painter.setPen(Brand::ice);
    // Drawing at a point places the baseline there, hence the ascent added to the top.
    painter.drawText(QPointF(box.left(), titleTop + metrics.ascent()),
                     metrics.elidedText(content.title, Qt::ElideRight, box.width()));
    const qreal subtitleTop = titleTop + metrics.height() + 4;
    paintTextBlock(painter,
                   QRectF(box.left(), subtitleTop, box.width(), box.bottom() - subtitleTop),
                   content.subtitle, subtitleStyle());
    painter.restore();
}

// The base is built before m_content, so the view's content is assembled separately from the same
// arguments. A single colour serves as both ends of the gradient.
ActionCard::ActionCard(const QString &icon, const QString &title, const QString &subtitle,
                       const QList<QColor> &colors, std::function<void()> onTap, QWidget *parent)
    : GlassCard(new ContentView(ActionCardContent{icon, title, subtitle, firstOf(colors)}),
                QMargins(16, 16, 16, 16), std::move(onTap), title + QStringLiteral(". ") + subtitle,
                GlassCard::gradient(QPointF(0, 0), Brand::at(firstOf(colors), 0.34), QPointF(1, 1),
                                    Brand::at(lastOf(colors), 0.12)),
                parent)
    , m_content{icon, title, subtitle, firstOf(colors)}
{
    setObjectName(QStringLiteral("action_card"));
}

} // namespace velmora
