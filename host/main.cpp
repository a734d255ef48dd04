// The program the user starts: one instance per user session, the main window, the platform
// services, and the application inside the window.

#include "main/main.h"
#include "automation_probe.h"
#include "core/log_redaction.h"
#include "main_window.h"
#include "startup_log.h"

#include "platform/desktop_platform.h"
#include "platform/host_process.h"
#include "platform/installer_launcher.h"
#include "platform/qt/build_app_version.h"
#include "platform/qt/desktop_url_launcher.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/rotating_log.h"
#include "platform/qt/settings_preferences.h"
#include "platform/qt/standard_known_folders.h"
#include "platform/qt/widget_window_service.h"
#include "platform/single_instance.h"
#include "platform/speech_recognizer.h"
#include "platform/velmora_version.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

Q_LOGGING_CATEGORY(startupLog, "velmora.startup", QtWarningMsg)

namespace {

bool g_uiStarted = false;
QtMessageHandler g_defaultHandler = nullptr;
std::atomic<velmora::RotatingLog *> g_log = nullptr;

char levelLetter(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 'D';
    case QtInfoMsg:
        return 'I';
    case QtWarningMsg:
        return 'W';
    case QtCriticalMsg:
        return 'E';
    case QtFatalMsg:
        return 'F';
    }
    return '?';
}

// What the program prints also goes to its log on disk, with every secret taken out first.
void writeToLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    velmora::RotatingLog *log = g_log.load();
    if (!log)
        return;
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u' ' +
        QLatin1Char(levelLetter(type)) + u' ' +
        QLatin1String(context.category ? context.category : "default") + QStringLiteral(": ") +
        message;
    log->append(velmora::redactSecrets(line).toUtf8());
}

// A fatal message before the window is up (no display, no platform plugin) means the UI cannot
// start: leave with exit code 1 rather than an abort.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    writeToLog(type, context, message);
    if (type == QtFatalMsg && !g_uiStarted) {
        std::fprintf(stderr, "velmora: the window cannot start: %s\n", qPrintable(message));
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 processStart = QDateTime::currentMSecsSinceEpoch();
    g_defaultHandler = qInstallMessageHandler(messageHandler);

    // First of all: a later start only brings the first instance forward, even with --hidden,
    // and touches nothing else (no console, no display connection, no engine).
    const QString windowTitle = QStringLiteral("Velmora");
    std::unique_ptr<velmora::SingleInstance> instance =
        velmora::makeSingleInstance(QStringLiteral(VELMORA_APP_ID), windowTitle);
    if (!instance->claim()) {
        // The local socket's blocking calls want an application object, not a display.
        QCoreApplication later(argc, argv);
        instance->bringFirstForward();
        return 0;
    }
    velmora::attachToConsole();

    // No GL here: the context the browser engine shares is made when the engine first loads.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(VELMORA_APP_ID));
    // Resident: the program ends by the tray's quit entry, not when its window goes away.
    QApplication::setQuitOnLastWindowClosed(false);
    velmora::AutomationProbe automationProbe;

    velmora::StandardKnownFolders knownFolders;
    // Static: the crash record keeps reading its descriptor until the process is gone.
    static velmora::RotatingLog log(
        QDir(knownFolders.applicationSupport()).filePath(QStringLiteral("logs")));
    if (log.open()) {
        g_log = &log;
        velmora::recordFatalSignals(log.descriptor());
    }
    // Made before the other locals, so it goes after them: what they print on the way out is
    // still logged, and nothing after main reaches a log already destroyed.
    const auto detachLog = qScopeGuard([] { g_log = nullptr; });
    qInfo().noquote() << "Velmora" << VELMORA_VERSION << "started, process"
                      << QCoreApplication::applicationPid() << "with"
                      << QCoreApplication::arguments().mid(1).join(u' ');

    qCDebug(startupLog) << "application object after"
                        << QDateTime::currentMSecsSinceEpoch() - processStart << "ms";

    const bool hiddenStart = velmora::startedHidden(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const velmora::AppConfig config = velmora::AppConfig::fromArguments(arguments);
    if (!config.developmentCaFile.isEmpty() &&
        velmora::trustDevelopmentAuthority(config.developmentCaFile)) {
        QList<QByteArray> authorities;
        for (const QSslCertificate &authority : QSslCertificate::fromPath(config.developmentCaFile))
            authorities.append(authority.toDer());
        if (!velmora::trustAuthorityInSystemStore(authorities))
            qWarning("the development authority is not in the system's store: sign-in will fail");
    }

    auto *window = new velmora::MainWindow;
    window->setGeometry(10, 10, 1200, 800);
    window->setAttribute(Qt::WA_DeleteOnClose);
    g_uiStarted = true;

    velmora::SettingsPreferences preferences;
    velmora::KeychainSecureStore secureStore(QStringLiteral("Velmora"));
    velmora::BuildAppVersion appVersion;
    velmora::WidgetWindowService windowService(window);
    velmora::DesktopUrlLauncher urlLauncher;
    // Residence: each of these may be missing on a desktop; the program runs on without it.
    std::unique_ptr<velmora::TrayService> tray = velmora::makeTrayService();
    std::unique_ptr<velmora::Autostart> autostart = velmora::makeAutostart();
    std::unique_ptr<velmora::RingSound> ringSound = velmora::makeRingSound();
    std::unique_ptr<velmora::DesktopNotifier> notifier =
        tray ? velmora::makeDesktopNotifier(*tray) : nullptr;
    std::unique_ptr<velmora::InstallerLauncher> installer =
        velmora::makeInstallerLauncher(urlLauncher);
    std::unique_ptr<velmora::SpeechRecognizer> speech = velmora::makeSpeechRecognizer(knownFolders);
    std::unique_ptr<velmora::MicrophonePermission> microphone = velmora::makeMicrophonePermission();

    velmora::PlatformServices services;
    velmora::ServiceRegistrar registrar(services);
    registrar.add<velmora::SecureStore>("secure store", &velmora::PlatformServices::secureStore,
                                        [&] { return &secureStore; });
    registrar.add<velmora::AppVersion>("app version", &velmora::PlatformServices::appVersion,
                                       [&] { return &appVersion; });
    registrar.add<velmora::KnownFolders>("known folders", &velmora::PlatformServices::knownFolders,
                                         [&] { return &knownFolders; });
    registrar.add<velmora::Preferences>("preferences", &velmora::PlatformServices::preferences,
                                        [&] { return &preferences; });
    registrar.add<velmora::UrlLauncher>("url launcher", &velmora::PlatformServices::urlLauncher,
                                        [&] { return &urlLauncher; });
    registrar.add<velmora::WindowService>("window", &velmora::PlatformServices::window,
                                          [&] { return &windowService; });
    registrar.add<velmora::TrayService>("tray", &velmora::PlatformServices::tray,
                                        [&] { return tray.get(); });
    registrar.add<velmora::Autostart>("autostart", &velmora::PlatformServices::autostart,
                                      [&] { return autostart.get(); });
    registrar.add<velmora::RingSound>("ring sound", &velmora::PlatformServices::ringSound,
                                      [&] { return ringSound.get(); });
    registrar.add<velmora::DesktopNotifier>("notifications", &velmora::PlatformServices::notifier,
                                            [&] { return notifier.get(); });
    registrar.add<velmora::InstallerLauncher>("installer",
                                              &velmora::PlatformServices::installerLauncher,
                                              [&] { return installer.get(); });
    registrar.add<velmora::SpeechRecognizer>("speech", &velmora::PlatformServices::speech,
                                             [&] { return speech.get(); });
    registrar.add<velmora::MicrophonePermission>(
        "microphone", &velmora::PlatformServices::microphone, [&] { return microphone.get(); });
    services.log = g_log.load();
    qCDebug(startupLog) << "platform services after"
                        << QDateTime::currentMSecsSinceEpoch() - processStart << "ms";
    if (!services.secureStore || !services.preferences || !services.knownFolders ||
        !services.window || !services.urlLauncher) {
        return 1;
    }

    // The native window exists from here on, hidden, so a later start can find it.
    const quintptr nativeWindow = window->winId();
    velmora::followSystemTitleBarTheme(nativeWindow);
    QObject::connect(instance.get(), &velmora::SingleInstance::activationRequested, &windowService,
                     &velmora::WidgetWindowService::bringToFront);
    instance->listen(nativeWindow);

    velmora::Application app(services, config, window);
    QObject::connect(&app, &velmora::Application::mounted, window, [&](bool signedIn) {
        qCDebug(startupLog) << "mounted after" << QDateTime::currentMSecsSinceEpoch() - processStart
                            << "ms, signed in:" << signedIn
                            << "- the host shows the window:" << !hiddenStart;
        windowService.openShowGate();
        if (!hiddenStart)
            windowService.show();
    });
    QObject::connect(window, &velmora::MainWindow::firstFramePainted, window, [processStart] {
        qCDebug(startupLog).noquote()
            << "first frame at" << QDateTime::currentMSecsSinceEpoch() << "ms, after"
            << QDateTime::currentMSecsSinceEpoch() - processStart << "ms";
    });
    // The window is destroyed when the application quits; the process follows.
    QObject::connect(window, &QObject::destroyed, &application, &QCoreApplication::quit);

    qCDebug(startupLog) << "application built after"
                        << QDateTime::currentMSecsSinceEpoch() - processStart << "ms";
    app.start(arguments);
    return application.exec();
}
