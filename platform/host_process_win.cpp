#include "host_process.h"

#include "platform/win/command_line.h"
#include "platform/win/console_attach.h"
#include "platform/win/title_bar_theme.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace velmora {

namespace {

// The window's message hook: the theme messages reach the top-level window only.
class TitleBarThemeFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    TitleBarThemeFilter(HWND window, QObject *parent)
        : QObject(parent)
        , m_window(window)
    {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->hwnd == m_window)
            win::followThemeMessage(m_window, msg->message, msg->lParam);
        return false;
    }

private:
    HWND m_window;
};

} // namespace

void attachToConsole()
{
    // Qt keeps no output streams of its own to resynchronise.
    win::attachConsole(win::systemConsoleCalls(), {});
}

bool startedHidden(int, char **)
{
    // The raw line, as the user or the Run entry wrote it; argv is already split and converted.
    return win::holdsHiddenSwitch(GetCommandLineW());
}

bool followSystemTitleBarTheme(quintptr nativeWindow)
{
    auto *app = QCoreApplication::instance();
    if (!app || !nativeWindow)
        return false;
    HWND window = reinterpret_cast<HWND>(nativeWindow);
    win::applyTitleBarTheme(window);
    app->installNativeEventFilter(new TitleBarThemeFilter(window, app));
    return true;
}

} // namespace velmora
