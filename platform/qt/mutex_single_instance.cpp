/*
 * Joins the Win32 single-instance functions to Qt's event loop. The claim and the search for the
 * first window are passed straight on, while listen() marks this instance's window and filters
 * native messages for the activation message. It needs a native window that already exists.
 */
#include "mutex_single_instance.h"

#include "platform/win/single_instance.h"

#include <QCoreApplication>

namespace velmora {

MutexSingleInstance::MutexSingleInstance(const QString &applicationId, const QString &windowTitle,
                                         QObject *parent)
    : SingleInstance(parent)
    , m_applicationId(applicationId.toStdWString())
    , m_windowTitle(windowTitle.toStdWString())
{}

MutexSingleInstance::~MutexSingleInstance() = default;

bool MutexSingleInstance::claim()
{
    return win::claimSingleInstance(win::singleInstanceMutexName(m_applicationId));
}

bool MutexSingleInstance::bringFirstForward()
{
    return win::bringRunningInstanceForward(m_applicationId, m_windowTitle.c_str());
}

bool MutexSingleInstance::listen(quintptr nativeWindow)
{
    auto *app = QCoreApplication::instance();
    if (!app || !nativeWindow)
        return false;
    m_window = nativeWindow;
    m_activationMessage = win::activationMessage(m_applicationId);
    win::markInstanceWindow(reinterpret_cast<HWND>(nativeWindow), m_applicationId);
    // Installed last, when the window and message number it compares with are set.
    app->installNativeEventFilter(this);
    return true;
}

bool MutexSingleInstance::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    // Zero stands for no message number; without this test an ordinary WM_NULL, which is also 0,
    // would pass for an activation.
    if (m_activationMessage && msg->message == m_activationMessage &&
        reinterpret_cast<quintptr>(msg->hwnd) == m_window) {
        emit activationRequested();
        return true;
    }
    return false;
}

} // namespace velmora
