#pragma once

#include "velmora_ui_export.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QWindow;

namespace velmora {

enum class LifecycleState
{
    resumed, // the window is shown and not minimised
    hidden,  // hidden, minimised or not exposed: nothing of it can be seen
};

// Follows the window that holds a widget and says whether the user can see it. Animations that
// only decorate stop on anything but `resumed`.
class VELMORA_UI_EXPORT WindowLifecycle : public QObject
{
    Q_OBJECT

public:
    explicit WindowLifecycle(QWidget *watched);

    LifecycleState state() const { return m_state; }

signals:
    void stateChanged(velmora::LifecycleState state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void update();

    QPointer<QWidget> m_watched;
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    LifecycleState m_state = LifecycleState::hidden;
};

} // namespace velmora
