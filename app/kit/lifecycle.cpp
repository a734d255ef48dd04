/*
 * Reduces the events that affect visibility to one state and signals only when it changes. The
 * event filter sits on the watched widget, its top-level window and that window's native handle.
 * On each relevant event follow() first moves the filter to the current objects and update() then
 * reads them, so their order matters.
 */
#include "lifecycle.h"

#include <QEvent>
#include <QWindow>

namespace velmora {

WindowLifecycle::WindowLifecycle(QWidget *watched)
    : QObject(watched)
    , m_watched(watched)
{
    watched->installEventFilter(this);
    follow();
    // Nobody can be connected yet, so the initial state has to be read with state().
    update();
}

void WindowLifecycle::follow()
{
    QWidget *window = m_watched ? m_watched->window() : nullptr;
    if (window != m_window) {
        // When the widget is its own window, the filter from the constructor must stay; removing
        // it would end the tracking.
        if (m_window && m_window != m_watched)
            m_window->removeEventFilter(this);
        m_window = window;
        if (m_window && m_window != m_watched)
            m_window->installEventFilter(this);
    }
    // The handle is null until the native window exists; a later event picks it up.
    QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (m_handle)
            m_handle->installEventFilter(this);
    }
}

bool WindowLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
    case QEvent::PlatformSurface:
        follow();
        update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WindowLifecycle::update()
{
    const bool seen = m_watched && m_window && m_watched->isVisible() && !m_window->isMinimized() &&
                      m_handle && m_handle->isExposed();
    const LifecycleState state = seen ? LifecycleState::resumed : LifecycleState::hidden;
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

} // namespace velmora
