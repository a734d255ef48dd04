/*
 * Draws a page's title between an optional leading widget and trailing actions. The title is
 * painted, not a label: an empty stretching widget holds its place in the layout, and paintEvent
 * reads that widget's geometry. A resize and setColumnWidth both go through keepToColumn, which
 * moves the layout's side margins.
 */
#include "app_bar.h"

#include "icon_button.h"
#include "page_column.h"
#include "screen_stack.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmora {

namespace {
QFont titleFont()
{
    return textFont(20, 700, 0.2);
}
} // namespace

AppBar::AppBar(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_layout(new QHBoxLayout(this))
    , m_titleSpace(new QWidget(this))
    , m_columnWidth(kPageColumnMax)
{
    setObjectName(QStringLiteral("app_bar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(title);
    nameThePage();
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(0);
    m_titleSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_titleSpace->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->addWidget(m_titleSpace, 1);
}

void AppBar::setTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    nameThePage();
    update();
}

void AppBar::resizeEvent(QResizeEvent *event)
{
    keepToColumn();
    QWidget::resizeEvent(event);
}

// With a bar 1000 wide and a column of 600, each side gets 4 + 200 = 204; a bar narrower than its
// column keeps 4.
void AppBar::keepToColumn()
{
    // Over the page's column on a wide window, so the back arrow sits by what it leaves.
    const int side = 4 + std::max(0, (width() - m_columnWidth) / 2);
    const QMargins margins(side, 4, side, 4);
    if (m_layout->contentsMargins() != margins)
        m_layout->setContentsMargins(margins);
}

void AppBar::setColumnWidth(int width)
{
    m_columnWidth = width;
    keepToColumn();
}

// Without a parent there is no page to name, and the name waits for the next setTitle.
void AppBar::nameThePage()
{
    // The page's title is what the window's title shows while the page is on top.
    if (QWidget *page = parentWidget())
        page->setWindowTitle(m_title);
}

IconButton *AppBar::addBackButton(const QString &tooltip)
{
    auto *back = new IconButton(QStringLiteral("arrow_back"), tooltip, this);
    // The stack is looked up at the click, not here, so the button can be added before the page is
    // on one.
    connect(back, &QAbstractButton::clicked, this, [back] {
        if (ScreenStack *stack = ScreenStack::of(back))
            stack->requestBack();
    });
    setLeading(back);
    return back;
}

void AppBar::setLeading(QWidget *widget)
{
    // The bar gives up the old widget here; deleteLater lets a handler of that very widget replace
    // it. Null leaves the slot empty.
    if (m_leading) {
        m_layout->removeWidget(m_leading);
        m_leading->deleteLater();
    }
    m_leading = widget;
    if (widget)
        m_layout->insertWidget(0, widget);
    update();
}

void AppBar::addAction(QWidget *widget)
{
    m_layout->addWidget(widget);
}

QSize AppBar::sizeHint() const
{
    return QSize(320, 56);
}

void AppBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const QRect space = m_titleSpace->geometry();
    const qreal left = m_leading ? space.left() + 8 : 16;
    const qreal room = space.right() - left;
    painter.setFont(font);
    painter.setPen(Brand::ice);
    // drawText wants the baseline, so ascent and descent are balanced around the middle: height
    // 56, ascent 20 and descent 6 give 28 + 7 = 35, and the text spans 15 to 41.
    const qreal baseline = height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(left, baseline),
                     metrics.elidedText(m_title, Qt::ElideRight, std::max<qreal>(0, room)));
}

} // namespace velmora
