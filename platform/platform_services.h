#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace velmora {

class AppVersion;
class Autostart;
class DesktopNotifier;
class DiagnosticLog;
class InstallerLauncher;
class RingSound;
class TrayService;
class KnownFolders;
class MicrophonePermission;
class Preferences;
class SecureStore;
class SpeechRecognizer;
class UrlLauncher;
class WindowService;

// The platform services handed from the host to the application. The host owns them for the
// life of the process.
struct PlatformServices
{
    SecureStore *secureStore = nullptr;
    AppVersion *appVersion = nullptr;
    KnownFolders *knownFolders = nullptr;
    Preferences *preferences = nullptr;
    WindowService *window = nullptr;
    UrlLauncher *urlLauncher = nullptr;
    // Optional: without them the program still runs, only without that side of residence.
    TrayService *tray = nullptr;
    Autostart *autostart = nullptr;
    RingSound *ringSound = nullptr;
    DesktopNotifier *notifier = nullptr;
    // Without it an update can still be downloaded, only not started.
    InstallerLauncher *installerLauncher = nullptr;
    // Without them the platform's pages cannot dictate; they say so.
    SpeechRecognizer *speech = nullptr;
    MicrophonePermission *microphone = nullptr;
    // Without it the diagnostics have no log to show.
    DiagnosticLog *log = nullptr;
};

// Registers services one by one: a failing registration is reported on the debug output and the
// remaining ones still register.
class ServiceRegistrar
{
public:
    explicit ServiceRegistrar(PlatformServices &services)
        : m_services(services)
    {}

    template<typename Service>
    void add(const char *name, Service *PlatformServices::*slot,
             const std::function<Service *()> &create);

private:
    void report(const char *name, const QString &why) const;

    PlatformServices &m_services;
};

template<typename Service>
void ServiceRegistrar::add(const char *name, Service *PlatformServices::*slot,
                           const std::function<Service *()> &create)
{
    try {
        Service *service = create();
        if (!service) {
            report(name, QStringLiteral("no implementation"));
            return;
        }
        m_services.*slot = service;
    } catch (const std::exception &error) {
        report(name, QString::fromUtf8(error.what()));
    } catch (...) {
        report(name, QStringLiteral("unknown error"));
    }
}

} // namespace velmora
