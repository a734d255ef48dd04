#pragma once

#include "core/accounts.h"
#include "core/api_client.h"
#include "core/app_config.h"
#include "core/session.h"
#include "platform/known_folders.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"
#include "platform/url_launcher.h"
#include "services/web_sso.h"
#include "test_keychain.h"
#include "web/web_context.h"
#include "web/webview_env.h"

#include "sim/platform_simulator.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace velmora::test {

// Notes every address handed to the system; the system browser cannot run here.
class RecordingLauncher final : public UrlLauncher
{
public:
    // Addresses in the order they were opened; nothing here empties the list between tests.
    QList<QUrl> opened;
    // Reports success each time, so callers take the path where the system accepted the address.
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        co_return true;
    }
};

class TemporaryFolders final : public KnownFolders
{
public:
    // `temporary` empty: the same folder as `root`.
    explicit TemporaryFolders(QString root, QString temporary = {})
        : m_root(std::move(root))
        , m_temporary(temporary.isEmpty() ? m_root : std::move(temporary))
    {}
    QString applicationSupport() const override { return m_root; }
    QString temporary() const override { return m_temporary; }

private:
    // Must stay declared before m_temporary: members are initialised in declaration order, and
    // m_temporary may copy m_root after `root` has been moved from.
    QString m_root;
    QString m_temporary;
};

// The simulator over HTTPS, a client signed in as a demo child, and the shared browser
// environment in a folder of its own. The platform host is "localhost:PORT", so that
// "sub.localhost" is a subdomain of it.
class WebFixture
{
public:
    static inline const QString kChild = QStringLiteral("maria.popescu@velmora.test");

    // With `trustSimulator` false only the browser environment lacks the simulator's certificate.
    // The authority is still registered for the client, so the login can succeed while pages meet
    // an unknown certificate.
    bool start(bool trustSimulator = true)
    {
        // The checks run left to right, so the simulator is not started unless both temporary
        // folders exist.
        if (!m_simDir.isValid() || !m_dataDir.isValid() || !sim.start(m_simDir.path()))
            return false;
        // Has to come before the first HTTPS request, which is the login at the latest.
        trustDevelopmentAuthority(sim.caCertificatePath());
        host = QStringLiteral("localhost:%1").arg(sim.port());
        m_preferences =
            std::make_unique<SettingsPreferences>(m_dataDir.filePath(QStringLiteral("prefs.ini")));
        m_keychain = std::make_unique<KeychainSecureStore>(uniqueKeychainService());
        session = std::make_unique<Session>(*m_preferences, *m_keychain);
        m_accounts = std::make_unique<Accounts>(*m_keychain, *session);
        api = std::make_unique<ApiClient>(host, *session, *m_accounts);
        sso = std::make_unique<WebSso>(*api);
        m_folders = std::make_unique<TemporaryFolders>(m_dataDir.path());
        environment = std::make_unique<WebViewEnv>(
            *m_folders, trustSimulator ? sim.caCertificatePath() : QString());
        QCoro::waitFor(environment->init());
        const sim::Account *child = sim.auth().accountByEmail(kChild);
        // login() returns an optional error, so an empty result means success. A missing account
        // stops the expression before its password is read.
        return child && !QCoro::waitFor(api->login(kChild, child->password, false)).has_value();
    }

    void stop()
    {
        // The session is still null when start() gave up early.
        if (session)
            QCoro::waitFor(session->clear());
    }

    // Dereferences the service and the environment, so call it only after start() has created
    // them.
    WebContext context() { return WebContext{*sso, *environment, launcher, host, attach}; }

    QUrl siteUrl(const QString &path, const QString &hostName = QStringLiteral("localhost")) const
    {
        return QUrl(QStringLiteral("https://%1:%2%3").arg(hostName).arg(sim.port()).arg(path));
    }

    sim::PlatformSimulator sim;
    QString host;
    RecordingLauncher launcher;
    // Empty unless a test sets it; context() passes it on.
    std::function<void(ScriptHandlers &)> attach;
    std::unique_ptr<Session> session;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<WebSso> sso;
    std::unique_ptr<WebViewEnv> environment;

private:
    // QTemporaryDir creates its folder on construction and deletes it on destruction, so creation
    // can fail before start() runs; start() therefore checks isValid().
    QTemporaryDir m_simDir;
    QTemporaryDir m_dataDir;
    std::unique_ptr<SettingsPreferences> m_preferences;
    std::unique_ptr<KeychainSecureStore> m_keychain;
    std::unique_ptr<Accounts> m_accounts;
    std::unique_ptr<TemporaryFolders> m_folders;
};

} // namespace velmora::test
