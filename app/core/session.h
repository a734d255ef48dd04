#pragma once

#include "single_flight.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace velmora {

class Preferences;
class SecureStore;

struct SessionUser
{
    std::optional<QString> email;
    std::optional<qint64> id;
    QString name; // empty when not stored
    QString role; // empty when not stored
};

// The signed-in state of this installation's one user. The two tokens are secrets and live in
// the secure store; identity and the device identifier live in the preferences. Tokens are read
// from the keychain once and then served from memory, so a request never waits on it twice.
// Without a reachable keychain the session lives in memory for this run only. A sign-out that
// could not clear the keychain is remembered in the preferences and finished at a later start
// before the keychain's tokens are trusted again.
class Session
{
public:
    Session(Preferences &preferences, SecureStore &secureStore);

    QCoro::Task<std::optional<QString>> token();
    QCoro::Task<std::optional<QString>> refreshToken();
    // True when an access token is stored, whatever its content (an empty one counts).
    QCoro::Task<bool> isLoggedIn();
    QCoro::Task<SessionUser> user();
    QCoro::Task<QString> deviceId();

    // Moves at every sign-in and sign-out: work that started under one value and finds another
    // belongs to a session that has ended.
    quint64 generation() const { return m_generation; }
    // A sign-in begins: what the session before it still has in flight is outdated from now on.
    // Returns the generation the new session's tokens are saved under.
    quint64 startSignIn() { return ++m_generation; }

    // False, and nothing saved, when the session of `generation` has ended since: a renewal or a
    // sign-in that outlives a sign-out brings nothing back.
    QCoro::Task<bool> saveTokens(QString token, QString refreshToken, quint64 generation);
    QCoro::Task<> saveUser(QString email, qint64 id, QString name, QString role);
    // False when the keychain could not be cleared: the stored tokens stay until a later start
    // removes them, and until then nothing the keychain holds is trusted.
    QCoro::Task<bool> clear();

    static QString newDeviceId();

private:
    struct Tokens
    {
        std::optional<QString> access;
        std::optional<QString> refresh;
    };

    QCoro::Task<> ensureLoaded();
    QCoro::Task<Tokens> load();
    QCoro::Task<> store(QString key, std::optional<QString> value);
    // Removes both tokens from the keychain; false when it could not.
    QCoro::Task<bool> removeStoredTokens();
    void keychainUnavailable(const QString &why);

    Preferences &m_preferences;
    SecureStore &m_secureStore;
    Tokens m_tokens;
    bool m_loaded = false;
    SingleFlight<Tokens> m_load;
    bool m_memoryOnly = false;
    quint64 m_generation = 0;
};

} // namespace velmora
