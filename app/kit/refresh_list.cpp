#include "refresh_list.h"

#include "clear_layout.h"
#include "motion.h"
#include "page_column.h"
#include "refresh_indicator.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {
constexpr int kIndicatorRest = 40; // where the indicator stops, below the top edge
} // namespace

RefreshList::RefreshList(QWidget *parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_layout(new QVBoxLayout(m_content))
    , m_indicator(new RefreshIndicator(this))
{
    setObjectName(QStringLiteral("refresh_list"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setWidget(m_content);
    capScrollColumn(this);
    m_indicator->hide();

    for (const QKeySequence &keys :
         {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, this);
        // Only the list the user can see answers: hidden tabs keep theirs but stay quiet.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { refresh(); });
    }

    m_settle.setDuration(200);
    m_settle.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_settle, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPull(value.toReal()); });
}

RefreshList::~RefreshList()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

void RefreshList::replaceItems(const std::function<void(QVBoxLayout *)> &fill)
{
    m_pending.clear();
    m_next = 0;
    const int scrolled = verticalScrollBar()->value();
    const bool shown = !m_content->isHidden();
    m_content->hide();
    clearLayout(m_layout);
    fill(m_layout);
    m_content->setVisible(shown);
    syncScrollRange();
    verticalScrollBar()->setValue(scrolled);
}

void RefreshList::replaceEntries(QList<Entry> entries, int firstBatch)
{
    const int scrolled = verticalScrollBar()->value();
    replaceItems([](QVBoxLayout *layout) { layout->addStretch(); });
    m_pending = std::move(entries);
    addPending(firstBatch);
    syncScrollRange();
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(scrolled);
    // Held at the end of a list still too short for where it was: back there once it is long
    // enough, unless the user scrolls meanwhile.
    m_wantedScroll = scrolled;
    m_heldScroll = bar->value();
    scheduleMore();
}

void RefreshList::scheduleMore()
{
    if (pendingEntries() == 0)
        return;
    // A replace meanwhile empties the pending entries, which ends this.
    QTimer::singleShot(0, this, [this] {
        addPending(80);
        syncScrollRange();
        QScrollBar *bar = verticalScrollBar();
        if (bar->value() == m_heldScroll && m_heldScroll < m_wantedScroll) {
            bar->setValue(m_wantedScroll);
            m_heldScroll = bar->value();
        }
        scheduleMore();
    });
}

void RefreshList::syncScrollRange()
{
    // The scroll area sizes its content and its range when it hears the layout's request; that
    // request is otherwise handled only after other events.
    m_layout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}

void RefreshList::addPending(qsizetype count)
{
    // One widget for the whole batch, built before it is shown: showing it shows the batch in
    // one pass, where items added one by one to a shown list are each shown and laid out alone.
    auto *batch = new QWidget;
    batch->setObjectName(QStringLiteral("refresh_list_batch"));
    auto *column = new QVBoxLayout(batch);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_layout->spacing());
    const qsizetype end = std::min(m_pending.size(), m_next + count);
    for (; m_next < end; ++m_next) {
        const Entry &entry = m_pending.at(m_next);
        if (entry.spaceAbove > 0)
            column->addSpacing(entry.spaceAbove);
        column->addWidget(entry.make());
    }
    // The closing stretch stays last.
    m_layout->insertWidget(m_layout->count() - 1, batch);
    if (m_next == m_pending.size()) {
        m_pending.clear();
        m_next = 0;
    }
}

void RefreshList::setOnRefresh(std::function<QCoro::Task<>()> refresh)
{
    m_onRefresh = std::move(refresh);
}

void RefreshList::setRefreshEnabled(bool enabled)
{
    m_enabled = enabled;
}

int RefreshList::threshold() const
{
    return std::clamp(viewport()->height() / 4, 48, 120);
}

qreal RefreshList::pullProgress() const
{
    return std::clamp(m_pull / threshold(), 0.0, 1.0);
}

QCoro::Task<> RefreshList::refresh()
{
    if (m_refreshing || !m_enabled || !m_onRefresh)
        co_return;
    QPointer<RefreshList> alive(this);
    m_refreshing = true;
    m_settle.stop();
    m_pull = threshold();
    placeIndicator();
    m_indicator->show();
    m_indicator->raise();
    m_indicator->setSpinning(true);
    emit refreshStarted();
    // The copy keeps the callback (and what it captured) alive while it runs.
    const std::function<QCoro::Task<>()> callback = m_onRefresh;
    co_await callback();
    if (!alive)
        co_return;
    m_refreshing = false;
    m_indicator->setSpinning(false);
    setPull(0);
    emit refreshFinished();
}

void RefreshList::setPull(qreal distance)
{
    m_pull = std::max<qreal>(0, distance);
    if (m_refreshing)
        return;
    m_indicator->setProgress(pullProgress());
    m_indicator->setVisible(m_pull > 0);
    if (m_pull > 0)
        m_indicator->raise();
    placeIndicator();
}

void RefreshList::placeIndicator()
{
    const qreal travel = m_refreshing ? 1.0 : std::min<qreal>(1.0, m_pull / threshold());
    const int top =
        qRound(-m_indicator->height() + travel * (m_indicator->height() + kIndicatorRest));
    m_indicator->move((width() - m_indicator->width()) / 2, top);
}

void RefreshList::release()
{
    if (pullProgress() >= 1.0) {
        refresh();
        return;
    }
    if (Motion::reduced()) {
        setPull(0);
        return;
    }
    m_settle.stop();
    m_settle.setStartValue(m_pull);
    m_settle.setEndValue(0.0);
    m_settle.start();
}

void RefreshList::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // Presses on any item of the list count, and items are buttons of every kind, so the list
    // looks at the application's mouse events while it is on screen.
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void RefreshList::hideEvent(QHideEvent *event)
{
    QScrollArea::hideEvent(event);
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    m_drag = Drag::none;
}

void RefreshList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    placeIndicator();
}

bool RefreshList::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (watched->isWidgetType())
            return handleMouse(watched, event);
        break;
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

bool RefreshList::handleMouse(QObject *watched, QEvent *event)
{
    if (m_cancelling)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    auto *widget = static_cast<QWidget *>(watched);
    QScrollBar *bar = verticalScrollBar();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const bool inside = widget == viewport() || viewport()->isAncestorOf(widget);
        if (!inside || mouse->button() != Qt::LeftButton || m_refreshing || !m_enabled) {
            m_drag = Drag::none;
            return false;
        }
        m_drag = Drag::pressed;
        m_pressed = widget;
        m_pressPosition = mouse->globalPosition();
        m_pressScroll = bar->value();
        m_touch = mouse->pointingDevice() &&
                  mouse->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
        m_settle.stop();
        return false;
    }
    case QEvent::MouseMove: {
        if (m_drag == Drag::none || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPointF moved = mouse->globalPosition() - m_pressPosition;
        if (m_drag == Drag::pressed) {
            if (moved.manhattanLength() < QApplication::styleHints()->startDragDistance())
                return false;
            const bool vertical = std::abs(moved.y()) > std::abs(moved.x());
            const bool atTop = bar->value() == bar->minimum();
            if (vertical && m_touch) {
                m_drag = Drag::scrolling;
            } else if (vertical && moved.y() > 0 && atTop) {
                m_drag = Drag::pulling;
            } else {
                m_drag = Drag::none;
                return false;
            }
            cancelPress();
        }
        if (m_drag == Drag::scrolling) {
            // A finger moves the content; past the top the rest of the drag becomes a pull.
            const qreal wanted = m_pressScroll - moved.y();
            bar->setValue(qRound(wanted));
            setPull(wanted < bar->minimum() ? bar->minimum() - wanted : 0);
        } else {
            setPull(moved.y());
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const Drag drag = std::exchange(m_drag, Drag::none);
        if (drag == Drag::pulling || drag == Drag::scrolling) {
            if (m_pull > 0)
                release();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void RefreshList::cancelPress()
{
    // The item under the finger must not take the drag for a click: it is released far outside
    // itself, which every button reads as "not clicked".
    if (!m_pressed)
        return;
    QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-100000, -100000),
                     QPointF(-100000, -100000), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    m_cancelling = true;
    QCoreApplication::sendEvent(m_pressed, &away);
    m_cancelling = false;
    m_pressed = nullptr;
}

} // namespace velmora
