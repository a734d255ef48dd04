#include "automation_probe.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <utility>

Q_LOGGING_CATEGORY(automationLog, "velmora.automation", QtWarningMsg)

namespace velmora {

namespace {

bool isNamed(const QWidget *widget)
{
    const QString name = widget->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

} // namespace

AutomationProbe::AutomationProbe(QObject *parent)
    : QObject(parent)
{
    if (enabled())
        qApp->installEventFilter(this);
}

bool AutomationProbe::enabled()
{
    return automationLog().isDebugEnabled();
}

bool AutomationProbe::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        break;
    default:
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    // A parent's move shifts every named child on screen, so a change re-reports them all; the
    // report waits for the event loop, when layouts have settled.
    if (isNamed(widget))
        m_pending.insert(widget, widget);
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        if (isNamed(child))
            m_pending.insert(child, child);
    }
    if (!m_scheduled && !m_pending.isEmpty()) {
        m_scheduled = true;
        QTimer::singleShot(0, this, &AutomationProbe::report);
    }
    return false;
}

void AutomationProbe::report()
{
    m_scheduled = false;
    const QHash<QWidget *, QPointer<QWidget>> pending = std::exchange(m_pending, {});
    // A page rebuilt in one pass hides its old widgets and shows new ones of the same names at
    // once: the hidden ones are told first, so that the last word on a name is where it shows.
    for (const QPointer<QWidget> &widget : pending) {
        if (widget && !widget->isVisible())
            qCDebug(automationLog).noquote() << "gone" << widget->objectName();
    }
    for (const QPointer<QWidget> &widget : pending) {
        if (!widget || !widget->isVisible())
            continue;
        const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
        qCDebug(automationLog).noquote() << "key" << widget->objectName() << topLeft.x()
                                         << topLeft.y() << widget->width() << widget->height();
    }
}

} // namespace velmora
