#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

namespace velmora {

// For end-to-end tests and benchmarks that drive the real program from outside (X11 input):
// with QT_LOGGING_RULES="velmora.automation.debug=true" every named widget reports where it is on
// screen as it is shown, moved or resized, and when it goes away. Off, it installs nothing.
//   key <objectName> <x> <y> <width> <height>   (global coordinates)
//   gone <objectName>
class AutomationProbe : public QObject
{
    Q_OBJECT

public:
    explicit AutomationProbe(QObject *parent = nullptr);

    static bool enabled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report();

    QHash<QWidget *, QPointer<QWidget>> m_pending;
    bool m_scheduled = false;
};

} // namespace velmora
