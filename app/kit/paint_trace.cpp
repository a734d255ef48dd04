/*
 * Logs a milestone after a widget's next paint: traceNextPaint hangs a one-shot PaintWatcher on
 * it, found again by object name, which queues the log line and removes itself at the first paint
 * event.
 */
#include "paint_trace.h"

#include "core/journey_log.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace velmora {

namespace {

class PaintWatcher : public QObject
{
public:
    PaintWatcher(QWidget *widget, const char *milestone)
        : QObject(widget)
        , m_milestone(milestone)
    {
        setObjectName(QString::fromLatin1(milestone));
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Gone for traceNextPaint at once, though deleted only later.
            setObjectName(QString());
            const char *milestone = m_milestone;
            // The filter runs before the widget paints, so the line waits for the event loop. The
            // widget is the context: if it is destroyed first, nothing is logged.
            QTimer::singleShot(0, parent(), [milestone] { qCDebug(journeyLog) << milestone; });
            deleteLater();
        }
        return false;
    }

private:
    // Kept as a pointer, not copied: the text must outlive the queued log line.
    const char *m_milestone;
};

} // namespace

void traceNextPaint(QWidget *widget, const char *milestone)
{
    if (!journeyLog().isDebugEnabled())
        return;
    for (QObject *child : widget->children()) {
        if (dynamic_cast<PaintWatcher *>(child) && child->objectName() == QLatin1String(milestone))
            return;
    }
    new PaintWatcher(widget, milestone);
}

} // namespace velmora
