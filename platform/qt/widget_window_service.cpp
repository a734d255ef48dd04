#include "widget_window_service.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace velmora {

WidgetWindowService::WidgetWindowService(QWidget *window, QObject *parent)
    : WindowService(parent)
    , m_window(window)
{
    m_window->installEventFilter(this);
    // Before a sign-out or shut-down the session manager only asks, and the user can still
    // cancel it: the program goes on. The end closes the windows (or, on Windows, goes straight
    // to aboutToQuit), and that close must not only hide the window.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this] { m_sessionAsked = true; });
        connect(application, &QCoreApplication::aboutToQuit, this, &WindowService::sessionEnding);
    }
}

void WidgetWindowService::applyOptions(const Options &options)
{
    if (!m_window)
        return;
    if (m_window->windowState() &
        (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized))
        m_window->setWindowState(Qt::WindowNoState);
    if (!options.title.isEmpty())
        m_window->setWindowTitle(options.title);
    if (options.minimumSize.isValid())
        m_window->setMinimumSize(options.minimumSize);
    if (options.size.isValid())
        m_window->resize(options.size);
    if (options.centre) {
        QScreen *screen =
            m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
}

void WidgetWindowService::show()
{
    if (!m_window)
        return;
    if (!m_gateOpen) {
        m_showPending = true;
        return;
    }
    m_window->show();
}

void WidgetWindowService::hide()
{
    m_showPending = false;
    if (m_window)
        m_window->hide();
}

void WidgetWindowService::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}

void WidgetWindowService::restore()
{
    if (m_window && m_window->isMinimized())
        m_window->showNormal();
}

void WidgetWindowService::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

bool WidgetWindowService::isVisible() const
{
    return m_window && m_window->isVisible();
}

bool WidgetWindowService::isFocused() const
{
    return m_window && m_window->isActiveWindow();
}

bool WidgetWindowService::isMinimized() const
{
    return m_window && m_window->isMinimized();
}

void WidgetWindowService::setAlwaysOnTop(bool on)
{
    if (!m_window)
        return;
    const bool wasVisible = m_window->isVisible();
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag hides the window; put it back as it was.
    if (wasVisible)
        m_window->show();
}

void WidgetWindowService::setPreventClose(bool on)
{
    m_preventClose = on;
}

void WidgetWindowService::destroy()
{
    m_preventClose = false;
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->close();
        m_window->deleteLater();
    }
}

void WidgetWindowService::openShowGate()
{
    m_gateOpen = true;
    if (m_showPending) {
        m_showPending = false;
        show();
    }
}

void WidgetWindowService::bringToFront()
{
    // Before the first screen exists there is nothing to bring forward; the starting instance
    // shows itself when it is ready (unless it was started hidden).
    if (!m_window || !m_gateOpen)
        return;
    m_window->show();
    restore();
    focus();
}

bool WidgetWindowService::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
        if (m_sessionAsked) {
            emit sessionEnding();
            return false;
        }
        event->ignore();
        emit closeRequested();
        return true;
    }
    return WindowService::eventFilter(watched, event);
}

} // namespace velmora
