/*
 * Holds a page's content to a centred column in two ways. For a scroller, ColumnKeeper sets side
 * margins on the content and mirrors the hidden vertical bar in one of its own. For a page without
 * scrolling, PageColumn gives the content a centred rectangle and passes its size wishes on to the
 * layout outside.
 */
#include "page_column.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace velmora {

namespace {

constexpr int kBarWidth = 10;

// Centres the content and floats a bar of its own over the right edge, tied to the scroller's
// hidden one.
class ColumnKeeper : public QObject
{
public:
    ColumnKeeper(QScrollArea *scroll, int maxWidth)
        : QObject(scroll)
        , m_scroll(scroll)
        , m_viewport(scroll->viewport())
        , m_maxWidth(maxWidth)
        , m_bar(new QScrollBar(Qt::Vertical, scroll))
    {
        m_bar->setObjectName(QStringLiteral("page_scroll_bar"));
        m_bar->setCursor(Qt::ArrowCursor);
        m_bar->hide();
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A click gives the scroller the keys (Page Down, arrows), but Tab passes it by: it
        // would hold the keyboard with nothing drawn to show it.
        scroll->setFocusPolicy(Qt::ClickFocus);
        QScrollBar *real = scroll->verticalScrollBar();
        connect(real, &QScrollBar::rangeChanged, this, [this] { follow(); });
        // The two bars drive each other; setValue with an unchanged value emits nothing, which
        // ends the loop.
        connect(real, &QScrollBar::valueChanged, m_bar, &QScrollBar::setValue);
        connect(m_bar, &QScrollBar::valueChanged, real, &QScrollBar::setValue);
        scroll->installEventFilter(this);
        m_viewport->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Compared by the pointers kept: events still arrive while the scroller is being
        // destroyed, when it is no longer a scroller to ask.
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize || type == QEvent::Show ||
            (watched == m_viewport && type == QEvent::ChildAdded))
            place();
        return false;
    }

private:
    void place()
    {
        const int width = m_scroll->viewport()->width();
        // A viewport of 1400 with a maximum of 1000 gives margins of 200; at 600 the negative half
        // becomes 0 and the content takes the full width.
        const int margin = std::max(0, (width - m_maxWidth) / 2);
        if (QWidget *content = m_scroll->widget()) {
            if (content->contentsMargins() != QMargins(margin, 0, margin, 0))
                content->setContentsMargins(margin, 0, margin, 0);
        }
        m_bar->setGeometry(m_scroll->width() - kBarWidth, 0, kBarWidth, m_scroll->height());
        follow();
    }

    void follow()
    {
        QScrollBar *real = m_scroll->verticalScrollBar();
        // The range comes before the value, because a scroll bar clamps its value to its range.
        m_bar->setRange(real->minimum(), real->maximum());
        m_bar->setPageStep(real->pageStep());
        m_bar->setSingleStep(real->singleStep());
        m_bar->setValue(real->value());
        const bool scrolls = real->maximum() > real->minimum();
        if (scrolls != m_bar->isVisible())
            m_bar->setVisible(scrolls);
        if (scrolls)
            m_bar->raise();
    }

    QScrollArea *m_scroll;
    QWidget *m_viewport;
    int m_maxWidth;
    QScrollBar *m_bar;
};

} // namespace

void capScrollColumn(QScrollArea *scroll, int maxWidth)
{
    // The scroller owns the keeper. Call this once per scroller, since each call adds another
    // keeper and bar.
    new ColumnKeeper(scroll, maxWidth);
}

PageColumn::PageColumn(QWidget *content, int maxWidth, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_maxWidth(maxWidth)
{
    setObjectName(QStringLiteral("page_column"));
    // Takes ownership of the content, which must not be null. setParent hides a widget, so it has
    // to be shown again.
    content->setParent(this);
    content->show();
}

QRect PageColumn::columnRect() const
{
    const int width = std::min(this->width(), m_maxWidth);
    return QRect((this->width() - width) / 2, 0, width, height());
}

QSize PageColumn::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize();
}

QSize PageColumn::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QSize();
}

bool PageColumn::hasHeightForWidth() const
{
    return m_content && m_content->hasHeightForWidth();
}

int PageColumn::heightForWidth(int width) const
{
    // The column is never wider than the maximum, so the height is asked for the width the content
    // will really get; -1 means no preference.
    return m_content ? m_content->heightForWidth(std::min(width, m_maxWidth)) : -1;
}

void PageColumn::resizeEvent(QResizeEvent *)
{
    if (m_content)
        m_content->setGeometry(columnRect());
}

bool PageColumn::event(QEvent *event)
{
    // This widget has no layout, so a change in the content's size hint arrives here as a request;
    // passing it on makes the outer layout ask again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

} // namespace velmora
