#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

namespace velmora {

class Preferences;
class WindowService;

// Keeps the program resident: the main window's options at start, close-to-hide, and (with the
// calls work) the tray, start with the OS and the call polling.
class DesktopCallService : public QObject
{
    Q_OBJECT

public:
    DesktopCallService(WindowService &window, Preferences &preferences, QObject *parent = nullptr);

    static bool isHiddenStart(const QStringList &arguments);

    QCoro::Task<> initWindow(QStringList arguments);
    // Registers the device for calls and starts polling.
    void start();

    bool hintPending() const { return m_hintPending; }

private:
    QCoro::Task<> onWindowClose();
    QCoro::Task<> initTray();
    QCoro::Task<> initAutostart();

    WindowService &m_window;
    Preferences &m_preferences;
    bool m_quitting = false;
    bool m_hintPending = false;
};

} // namespace velmora
