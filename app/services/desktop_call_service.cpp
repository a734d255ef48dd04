#include "desktop_call_service.h"

#include "preferences.h"
#include "window_service.h"

#include <QDebug>

namespace velmora {

namespace {

const QString kHideHintShown = QStringLiteral("win_hide_hint_shown");

} // namespace

DesktopCallService::DesktopCallService(WindowService &window, Preferences &preferences,
                                       QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_preferences(preferences)
{}

bool DesktopCallService::isHiddenStart(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--hidden"));
}

QCoro::Task<> DesktopCallService::initWindow(QStringList arguments)
{
    const bool hidden = isHiddenStart(arguments);
    WindowService::Options options;
    options.size = QSize(1200, 800);
    options.minimumSize = QSize(420, 560);
    options.centre = true;
    options.title = QStringLiteral("Velmora");
    m_window.applyOptions(options);
    if (!hidden) {
        m_window.show();
        m_window.focus();
    }
    m_window.setPreventClose(true);
    connect(&m_window, &WindowService::closeRequested, this, [this] { onWindowClose(); });
    co_await initTray();
    co_await initAutostart();
}

QCoro::Task<> DesktopCallService::onWindowClose()
{
    if (m_quitting)
        co_return;
    m_window.hide();
    if (m_preferences.boolean(kHideHintShown) != true) {
        m_preferences.setBoolean(kHideHintShown, true);
        m_hintPending = true;
    }
}

void DesktopCallService::start()
{
    qDebug() << "calls: registration and polling are not part of this build yet";
}

QCoro::Task<> DesktopCallService::initTray()
{
    // The tray icon and its menu arrive with the tray work.
    co_return;
}

QCoro::Task<> DesktopCallService::initAutostart()
{
    // The start-with-the-OS entry arrives with the tray work.
    co_return;
}

} // namespace velmora
