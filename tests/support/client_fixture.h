#pragma once

#include "core/accounts.h"
#include "core/api_client.h"
#include "core/session.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"
#include "test_keychain.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace velmora::test {

// A client of its own for each test: a preferences file, a keychain service, the session, the
// saved accounts and the API client pointed at a simulator on this machine.
struct ClientFixture
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SettingsPreferences> preferences;
    std::unique_ptr<KeychainSecureStore> keychain;
    std::unique_ptr<Session> session;
    std::unique_ptr<Accounts> accounts;
    std::unique_ptr<ApiClient> api;

    void start(quint16 simulatorPort)
    {
        dir = std::make_unique<QTemporaryDir>();
        preferences =
            std::make_unique<SettingsPreferences>(dir->filePath(QStringLiteral("prefs.ini")));
        keychain = std::make_unique<KeychainSecureStore>(uniqueKeychainService());
        session = std::make_unique<Session>(*preferences, *keychain);
        accounts = std::make_unique<Accounts>(*keychain, *session);
        api = std::make_unique<ApiClient>(QStringLiteral("127.0.0.1:%1").arg(simulatorPort),
                                          *session, *accounts);
    }

    // Leaves nothing behind in the keychain, and nothing on its way there: work a screen started
    // without waiting for it (an avatar's update) ends before the test does.
    void clear()
    {
        QCoro::waitFor(session->clear());
        QCoro::waitFor(keychain->remove(Accounts::kStoreKey));
        (void)QTest::qWaitFor([this] { return keychain->inFlight() == 0; }, 10000);
    }
};

} // namespace velmora::test
