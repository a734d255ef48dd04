#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora::sim {

struct Account
{
    int id = 0;
    QString email;
    QString password;
    QString name;
    QString firstName;
    QString nickname;  // empty: none
    QString role;      // as the platform spells it: "PATHFINDER", "PARENT", "ADMIN", ...
    QString avatarUrl; // null: no picture
};

// The simulator's demo users; the passwords are part of the demo data and printed on purpose.
const QList<Account> &demoAccounts();

struct TokenPair
{
    QString accessToken;
    QString refreshToken;
};

struct Logout
{
    QString deviceId;
    QString email;
};

// Accounts, passwords and the tokens handed out. Access tokens expire; refresh tokens do not, but
// each one works once. Every sign-in starts a session that the tokens of later refreshes share,
// so that a sign-out can end all of them.
class AuthState
{
public:
    static constexpr int kDefaultTokenLifetime = 3600;

    AuthState();
    void reset();

    const QList<Account> &accounts() const { return m_accounts; }
    const Account *account(int id) const;
    const Account *accountByEmail(const QString &email) const; // any letter case
    // Also ends the account's sessions, as the platform does after a password change.
    bool setPassword(const QString &email, const QString &password);

    const Account *checkPassword(const QString &email, const QString &password) const;
    TokenPair signIn(int accountId);
    std::optional<TokenPair> refresh(const QString &refreshToken);

    enum class TokenStatus
    {
        Valid,
        Expired,
        Unknown
    };
    TokenStatus check(const QString &accessToken, const Account **account = nullptr) const;
    // Ends the session of a known access token, expired or not, and records the device.
    bool signOut(const QString &accessToken, const QString &deviceId);

    void setTokenLifetime(int seconds) { m_tokenLifetime = seconds; }
    int tokenLifetime() const { return m_tokenLifetime; }
    void expireAccessTokens();
    const QList<Logout> &logouts() const { return m_logouts; }

private:
    struct Grant
    {
        int accountId = 0;
        quint64 session = 0;
        qint64 expiresAt = 0; // on m_clock; unused for refresh tokens
    };

    TokenPair issue(int accountId, quint64 session);
    void endSessions(const std::function<bool(const Grant &)> &matches);

    QElapsedTimer m_clock;
    QList<Account> m_accounts;
    QHash<QString, Grant> m_accessTokens;
    QHash<QString, Grant> m_refreshTokens;
    quint64 m_nextSession = 1;
    int m_tokenLifetime = kDefaultTokenLifetime;
    QList<Logout> m_logouts;
};

} // namespace velmora::sim
