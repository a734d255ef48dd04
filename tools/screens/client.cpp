#include "client.h"

#include "core/app_config.h"
#include "main/main.h"
#include "platform/qt/build_app_version.h"
#include "platform/qt/rotating_log.h"
#include "platform/qt/settings_preferences.h"
#include "platform/qt/standard_known_folders.h"
#include "platform/qt/widget_window_service.h"
#include "platform/secure_store.h"
#include "platform/url_launcher.h"

#include <QDir>
#include <QHash>
#include <QTest>

#include <cstdio>

namespace screens {

namespace {

// The saved accounts and the session's tokens for the length of the run, and no longer.
class MemorySecureStore final : public velmora::SecureStore
{
public:
    QCoro::Task<Result> read(QString key) override
    {
        const auto found = m_values.constFind(key);
        if (found == m_values.cend())
            co_return Result{Status::NotFound, {}, {}};
        co_return Result{Status::Ok, *found, {}};
    }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        m_values.insert(key, value);
        co_return Result{Status::Ok, {}, {}};
    }
    QCoro::Task<Result> remove(QString key) override
    {
        m_values.remove(key);
        co_return Result{Status::Ok, {}, {}};
    }

private:
    QHash<QString, QString> m_values;
};

// Links of the pages (the password reset) say where they lead instead of starting a browser.
class PrintingUrlLauncher final : public velmora::UrlLauncher
{
public:
    QCoro::Task<bool> open(QUrl url) override
    {
        std::printf("  (a link to %s was not opened)\n", qPrintable(url.toString()));
        co_return false;
    }
};

} // namespace

Client::Client(QWidget *window, QString platformHost, QString caFile, QString folder)
    : m_window(window)
    , m_platformHost(std::move(platformHost))
    , m_caFile(std::move(caFile))
    , m_folder(std::move(folder))
{}

Client::~Client()
{
    // The screens use the application's services: they go first.
    if (m_application)
        delete m_application->root();
    m_application.reset();
}

bool Client::start(int timeoutMs)
{
    QDir().mkpath(m_folder);
    m_preferences = std::make_unique<velmora::SettingsPreferences>(
        QDir(m_folder).filePath(QStringLiteral("preferences.ini")));
    m_secrets = std::make_unique<MemorySecureStore>();
    m_folders = std::make_unique<velmora::StandardKnownFolders>();
    m_version = std::make_unique<velmora::BuildAppVersion>();
    m_windowService = std::make_unique<velmora::WidgetWindowService>(m_window);
    m_urls = std::make_unique<PrintingUrlLauncher>();
    m_services.secureStore = m_secrets.get();
    m_services.preferences = m_preferences.get();
    m_services.knownFolders = m_folders.get();
    m_services.appVersion = m_version.get();
    m_services.window = m_windowService.get();
    m_services.urlLauncher = m_urls.get();
    // A log of its own, so the diagnostics page has a folder to show.
    m_log = std::make_unique<velmora::RotatingLog>(QDir(m_folder).filePath(QStringLiteral("logs")));
    if (m_log->open())
        m_services.log = m_log.get();

    velmora::AppConfig config;
    config.platformHost = m_platformHost;
    config.developmentCaFile = m_caFile;
    // A placed call rings within a moment rather than at the product's next poll.
    config.callPollMs = 300;
    m_application = std::make_unique<velmora::Application>(m_services, config, m_window);
    bool mounted = false;
    const QMetaObject::Connection connection = QObject::connect(
        m_application.get(), &velmora::Application::mounted, m_window, [&mounted, this] {
            mounted = true;
            m_windowService->openShowGate();
            m_windowService->show();
        });
    m_application->start({});
    const bool done = QTest::qWaitFor([&mounted] { return mounted; }, timeoutMs);
    QObject::disconnect(connection);
    return done;
}

} // namespace screens
