/*
 * Keeps the routes in a vector, bottom first, and gives each one a completion that its caller can
 * await. Pages and modals both enter through add and leave through removeAt; either way the frames
 * are rearranged, the focus is settled, the change is announced and the title is worked out again.
 * Back requests from the keyboard and the mouse meet in requestBack, which asks the top route
 * before it removes anything. The completion is shared, so it outlives the route it belonged to.
 */
#include "screen_stack.h"

#include "message_bar.h"
#include "modal_layer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

namespace velmora {

ScreenStack::ScreenStack(QWidget *parent)
    : QWidget(parent)
    , m_messageBar(new MessageBar(this))
{
    setObjectName(QStringLiteral("screen_stack"));
    // Holds the focus when no control does, so that back requests still arrive.
    setFocusPolicy(Qt::ClickFocus);
    // The signal covers the whole application, so keepFocusInModal has to leave alone any widget
    // outside this stack.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { keepFocusInModal(now); });
}

ScreenStack::~ScreenStack()
{
    // The children die after this object's members; they must not call back into it.
    disconnect(qApp, nullptr, this, nullptr);
    for (Route &route : m_routes) {
        if (route.widget)
            disconnect(route.widget, nullptr, this, nullptr);
    }
    // Whoever still waits for a route hears that it is gone.
    for (Route &route : m_routes)
        route.completion->complete(QVariant());
}

QCoro::Task<QVariant> ScreenStack::push(QWidget *page)
{
    Route route;
    route.widget = page;
    route.frame = page;
    route.kind = RouteKind::page;
    page->setParent(this);
    // The route is moved into the vector, so the wait holds its own reference to the completion,
    // which stays valid after removeAt has erased the route.
    const std::shared_ptr<Completion> done = add(std::move(route));
    co_return co_await awaitResult(done);
}

QCoro::Task<QVariant> ScreenStack::showModal(QWidget *content, RouteKind kind, bool dismissible)
{
    Q_ASSERT(kind != RouteKind::page);
    auto *layer = new ModalLayer(content, kind, this);
    Route route;
    route.widget = content;
    route.frame = layer;
    route.kind = kind;
    route.dismissible = dismissible;
    // Noted before add runs, because add moves the focus into the new layer.
    route.focusBefore = QApplication::focusWidget();
    QPointer<QWidget> guard(content);
    // The index is looked up at the click, as routes may have come and gone since; the guard
    // covers content that was deleted in the meantime.
    connect(layer, &ModalLayer::scrimPressed, this, [this, guard] {
        const int index = guard ? indexOf(guard) : -1;
        if (index >= 0 && mayDismiss(m_routes.at(std::size_t(index))))
            close(guard);
    });
    const std::shared_ptr<Completion> done = add(std::move(route));
    co_return co_await awaitResult(done);
}

std::shared_ptr<Completion> ScreenStack::add(Route route)
{
    route.completion = std::make_shared<Completion>();
    std::shared_ptr<Completion> done = route.completion;
    QWidget *widget = route.widget;
    // A route whose widget is deleted by someone else closes without a result.
    connect(widget, &QObject::destroyed, this, [this, widget] {
        const int index = indexOf(widget);
        if (index >= 0)
            removeAt(static_cast<std::size_t>(index), QVariant());
    });
    widget->installEventFilter(this);
    // The new route goes in just below the lowest one kept on top, or at the end when there is
    // none. With A and a kept B, adding C gives A, C, B, so B is still the top route and focusTop
    // turns to B, not C.
    const auto under = std::find_if(m_routes.begin(), m_routes.end(),
                                    [](const Route &held) { return held.onTop; });
    m_routes.insert(under, std::move(route));
    arrange();
    focusTop();
    emit routesChanged();
    updateTitle();
    return done;
}

// Only sets the flag that add looks for. The route does not move, so routes already above it stay
// there, and a widget that is no route is ignored.
void ScreenStack::keepOnTop(QWidget *route)
{
    const int index = indexOf(route);
    if (index >= 0)
        m_routes[static_cast<std::size_t>(index)].onTop = true;
}

// Closes a modal on top without asking mayDismiss; requestBack is the way in that respects it.
bool ScreenStack::pop(QVariant result)
{
    if (m_routes.empty())
        return false;
    if (m_routes.back().kind == RouteKind::page && pageCount() <= 1)
        return false;
    removeAt(m_routes.size() - 1, std::move(result));
    return true;
}

void ScreenStack::replaceAll(QWidget *page)
{
    page->setParent(this);
    // Goes straight to removeAt because pop would refuse the last page. Listeners to routesChanged
    // hear of each removal, the last time with the stack empty.
    while (!m_routes.empty())
        removeAt(m_routes.size() - 1, QVariant());
    Route route;
    route.widget = page;
    route.frame = page;
    add(std::move(route));
}

// Unlike pop this has no last-page check, so closing the only page leaves the stack without one.
bool ScreenStack::close(QWidget *route, QVariant result)
{
    const int index = indexOf(route);
    if (index < 0)
        return false;
    removeAt(static_cast<std::size_t>(index), std::move(result));
    return true;
}

ScreenStack *ScreenStack::of(QWidget *inside)
{
    for (QWidget *widget = inside; widget; widget = widget->parentWidget()) {
        if (auto *stack = qobject_cast<ScreenStack *>(widget))
            return stack;
    }
    return nullptr;
}

bool ScreenStack::closeRouteOf(QWidget *inside, QVariant result)
{
    ScreenStack *stack = of(inside);
    if (!stack)
        return false;
    // Climbs from `inside` to the nearest widget that is a route's own: a button in a dialog leads
    // to the dialog's content. The climb ends at the stack, and then nothing closes.
    for (QWidget *widget = inside; widget && widget != stack; widget = widget->parentWidget()) {
        if (stack->indexOf(widget) >= 0)
            return stack->close(widget, std::move(result));
    }
    return false;
}

void ScreenStack::removeAt(std::size_t index, QVariant result)
{
    // Taken out of the vector first, so that arrange and the focus handling below work on the
    // routes that remain.
    Route route = std::move(m_routes[index]);
    m_routes.erase(m_routes.begin() + static_cast<std::ptrdiff_t>(index));
    if (route.widget)
        disconnect(route.widget, &QObject::destroyed, this, nullptr);
    if (route.frame) {
        // Hidden at once but deleted later: the removal may come from a signal of this very frame,
        // such as scrimPressed, and its sender must live until the signal returns.
        route.frame->hide();
        route.frame->deleteLater();
    }
    arrange();
    // Asked after arrange, which decides what is visible. If another modal is still on top,
    // keepFocusInModal pulls the focus back into that one.
    if (route.kind != RouteKind::page && route.focusBefore && route.focusBefore->isVisible())
        route.focusBefore->setFocus(Qt::OtherFocusReason);
    else
        focusTop();
    // Completed only now, so that whoever resumes finds the route gone and the frames and focus in
    // order.
    route.completion->complete(std::move(result));
    emit routesChanged();
    updateTitle();
}

void ScreenStack::arrange()
{
    // Stays -1 when there is no page, and then every frame is shown.
    int topPage = -1;
    for (int i = depth() - 1; i >= 0; --i) {
        if (m_routes[static_cast<std::size_t>(i)].kind == RouteKind::page) {
            topPage = i;
            break;
        }
    }
    // Raising from the bottom up makes the stacking on screen match the vector. For page A, page B
    // and dialog C, topPage is 1: A is hidden, B is raised, then the message bar, then C, so
    // messages lie over the page but under the dialog.
    for (int i = 0; i < depth(); ++i) {
        QWidget *frame = m_routes[static_cast<std::size_t>(i)].frame;
        if (!frame)
            continue;
        // Hidden pages keep their state but paint nothing.
        const bool shown = i >= topPage;
        frame->setGeometry(rect());
        frame->setVisible(shown);
        if (shown)
            frame->raise();
        if (i == topPage)
            m_messageBar->raise();
    }
    if (topPage < 0)
        m_messageBar->raise();
}

void ScreenStack::focusTop()
{
    if (m_routes.empty())
        return;
    const Route &route = m_routes.back();
    QWidget *top = route.frame;
    if (!top)
        return;
    QWidget *focused = QApplication::focusWidget();
    if (focused && top->isAncestorOf(focused))
        return;
    if (route.kind == RouteKind::page) {
        // A new page starts without a focused control (no field opens with its label lifted);
        // the stack holds the focus so that back requests and Tab still work.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // A dialog takes the keyboard at once: its default button, else the first thing that takes
    // the focus (a dialog that holds the keyboard itself comes before its controls).
    QWidget *first = nullptr;
    const QList<QWidget *> candidates = top->findChildren<QWidget *>();
    for (QWidget *candidate : candidates) {
        // Visibility is asked relative to the frame, so the search also works while the window
        // itself is not shown yet. It goes on past the first match because a default button may
        // come later.
        if (!(candidate->focusPolicy() & Qt::TabFocus) || !candidate->isVisibleTo(top) ||
            !candidate->isEnabled())
            continue;
        if (auto *button = qobject_cast<QPushButton *>(candidate); button && button->isDefault()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!first)
            first = candidate;
    }
    (first ? first : top)->setFocus(Qt::OtherFocusReason);
}

void ScreenStack::keepFocusInModal(QWidget *now)
{
    // The keyboard must not reach the page under a dialog.
    if (!now || m_routes.empty() || m_routes.back().kind == RouteKind::page)
        return;
    QWidget *layer = m_routes.back().frame;
    // isAncestorOf is false for the widget itself, hence the separate test for a layer that holds
    // the focus on its own. Focus outside the stack is left where it is.
    if (layer && isAncestorOf(now) && !layer->isAncestorOf(now) && now != layer)
        focusTop();
}

bool ScreenStack::mayDismiss(const Route &route)
{
    if (!route.dismissible)
        return false;
    // The guard can only refuse, never allow what the flag forbids. Content that is no
    // DismissGuard, or is already gone, gives null and does not object.
    const auto *guard = dynamic_cast<const DismissGuard *>(route.widget.data());
    return !guard || guard->mayDismiss();
}

void ScreenStack::requestBack()
{
    if (m_routes.empty())
        return;
    const Route &top = m_routes.back();
    // A modal that refuses still uses up the request, so the page under it is never asked.
    if (top.kind != RouteKind::page) {
        if (mayDismiss(top))
            removeAt(m_routes.size() - 1, QVariant());
        return;
    }
    if (auto *handler = dynamic_cast<BackHandler *>(top.widget.data())) {
        if (handler->handleBack())
            return;
    }
    pop();
}

void ScreenStack::showMessage(const QString &text, std::chrono::milliseconds duration)
{
    m_messageBar->enqueue(text, duration);
}

int ScreenStack::pageCount() const
{
    return static_cast<int>(std::count_if(m_routes.begin(), m_routes.end(), [](const Route &r) {
        return r.kind == RouteKind::page;
    }));
}

QWidget *ScreenStack::currentPage() const
{
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        if (it->kind == RouteKind::page)
            return it->widget;
    }
    return nullptr;
}

QWidget *ScreenStack::topRoute() const
{
    return m_routes.empty() ? nullptr : m_routes.back().widget.data();
}

bool ScreenStack::contains(QWidget *route) const
{
    return indexOf(route) >= 0;
}

// Matches a route's widget, not its frame, so a modal layer is not found. Null is turned away
// first because the pointer of a deleted widget would compare equal to it.
int ScreenStack::indexOf(QWidget *route) const
{
    if (!route)
        return -1;
    for (int i = 0; i < depth(); ++i) {
        if (m_routes[static_cast<std::size_t>(i)].widget == route)
            return i;
    }
    return -1;
}

void ScreenStack::updateTitle()
{
    QString title;
    // A modal without a title lets the search go on below it, while a page ends it even with an
    // empty title. An untitled dialog over a page titled "Settings" gives "Settings".
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        if (!it->widget)
            continue;
        title = it->widget->windowTitle();
        if (!title.isEmpty() || it->kind == RouteKind::page)
            break;
    }
    // Title changes of covered routes arrive here too, so the signal goes out only when the
    // outcome differs.
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged(m_title);
}

bool ScreenStack::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowTitleChange)
        updateTitle();
    return QWidget::eventFilter(watched, event);
}

void ScreenStack::resizeEvent(QResizeEvent *)
{
    // Hidden pages are resized as well, so that they fit when they are shown again.
    for (const Route &route : m_routes) {
        if (route.frame)
            route.frame->setGeometry(rect());
    }
    m_messageBar->place();
}

// Sees only the keys that the focused control left unhandled, so a control that uses Escape itself
// does not trigger a back request.
void ScreenStack::keyPressEvent(QKeyEvent *event)
{
    const bool back = event->key() == Qt::Key_Escape ||
                      (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier) ||
                      event->key() == Qt::Key_Back;
    if (back) {
        requestBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenStack::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton) {
        requestBack();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace velmora
