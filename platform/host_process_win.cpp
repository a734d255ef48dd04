#include "host_process.h"

#include "platform/win/command_line.h"
#include "platform/win/console_attach.h"
#include "platform/win/title_bar_theme.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

#include <wincrypt.h>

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

QString launcherPath(const QString &programPath)
{
    return programPath;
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

bool trustAuthorityInSystemStore(const QList<QByteArray> &authoritiesDer)
{
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!store)
        return false;
    bool trusted = true;
    for (const QByteArray &der : authoritiesDer) {
        // An authority already there is kept as it is; Windows asks the user once for a new one.
        trusted = CertAddEncodedCertificateToStore(
                      store, X509_ASN_ENCODING, reinterpret_cast<const BYTE *>(der.constData()),
                      static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING, nullptr) &&
                  trusted;
    }
    CertCloseStore(store, 0);
    return trusted;
}

bool recordFatalSignals(const std::atomic<int> &)
{
    return false;
}

} // namespace velmora
