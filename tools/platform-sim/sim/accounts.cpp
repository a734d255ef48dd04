/*
 * Keeps the accounts and the tokens handed out for them, all in memory. signIn opens a numbered
 * session and issues an access and a refresh token, refresh trades a refresh token for a new pair
 * in the same session, and check judges an access token against a running clock. Both token tables
 * store a Grant with the account and the session, so signOut can end one session and setPassword
 * all sessions of an account through the same helper, endSessions. reset returns to the demo
 * accounts with no tokens.
 */
#include "sim/accounts.h"

#include <QRandomGenerator>

namespace velmora::sim {
namespace {

QString newToken()
{
    // 256 bits from the system's secure source, URL-safe so it can travel in any header.
    QByteArray bytes(32, Qt::Uninitialized);
    // The generator fills whole 32-bit words, so the byte count must be a multiple of 4: 32 bytes
    // are 8 words. Encoded without padding they give 43 characters.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// Built on the first call and shared afterwards. AuthState works on its own copy, so a changed
// password does not reach this list.
const QList<Account> &demoAccounts()
{
    static const QList<Account> accounts = {
        {1042, QStringLiteral("maria.popescu@velmora.test"), QStringLiteral("maria2024"),
         QStringLiteral("Maria Popescu"), QStringLiteral("Maria"), QStringLiteral("Mia"),
         QStringLiteral("PATHFINDER"), QString()},
        {1057, QStringLiteral("luca.ionescu@velmora.test"), QStringLiteral("luca2024"),
         QStringLiteral("Luca Ionescu"), QStringLiteral("Luca"), QString(),
         QStringLiteral("PATHFINDER"), QString()},
        {2011, QStringLiteral("elena.popescu@velmora.test"), QStringLiteral("elena2024"),
         QStringLiteral("Elena Popescu"), QStringLiteral("Elena"), QString(),
         QStringLiteral("PARENT"), QString()},
        {3005, QStringLiteral("ioana.dumitrescu@velmora.test"), QStringLiteral("ioana2024"),
         QStringLiteral("Ioana Dumitrescu"), QStringLiteral("Ioana"), QString(),
         QStringLiteral("INSTRUCTOR"), QString()},
        {9001, QStringLiteral("mihai.stan@velmora.test"), QStringLiteral("mihai2024"),
         QStringLiteral("Mihai Stan"), QStringLiteral("Mihai"), QString(), QStringLiteral("ADMIN"),
         QString()},
        {2012, QStringLiteral("andrei.marin@velmora.test"), QStringLiteral("andrei2024"),
         QStringLiteral("Andrei Marin"), QStringLiteral("Andrei"), QString(),
         QStringLiteral("PARENT"), QString()},
        {2013, QStringLiteral("dana.pavel@velmora.test"), QStringLiteral("dana2024"),
         QStringLiteral("Dana Pavel"), QStringLiteral("Dana"), QString(), QStringLiteral("PARENT"),
         QString()},
        {3006, QStringLiteral("radu.ilie@velmora.test"), QStringLiteral("radu2024"),
         QStringLiteral("Radu Ilie"), QStringLiteral("Radu"), QString(),
         QStringLiteral("TEAM_LEADER"), QString()},
        {3007, QStringLiteral("sorin.matei@velmora.test"), QStringLiteral("sorin2024"),
         QStringLiteral("Sorin Matei"), QStringLiteral("Sorin"), QString(),
         QStringLiteral("DIRECTOR"), QString()},
        {9002, QStringLiteral("cristina.vlad@velmora.test"), QStringLiteral("cristina2024"),
         QStringLiteral("Cristina Vlad"), QStringLiteral("Cristina"), QString(),
         QStringLiteral("NATIONAL_DIRECTOR"), QString()},
    };
    return accounts;
}

AuthState::AuthState()
{
    // The clock starts once and reset leaves it running, since expiry times are readings of it.
    // The session counter also goes on after a reset, so session numbers are not reused.
    m_clock.start();
    reset();
}

void AuthState::reset()
{
    m_accounts = demoAccounts();
    m_accessTokens.clear();
    m_refreshTokens.clear();
    m_tokenLifetime = kDefaultTokenLifetime;
    m_logouts.clear();
}

// The pointer leads into m_accounts. Don't keep it across reset or setPassword, which can replace
// the list's storage.
const Account *AuthState::account(int id) const
{
    for (const Account &account : m_accounts) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

const Account *AuthState::accountByEmail(const QString &email) const
{
    for (const Account &account : m_accounts) {
        if (account.email.compare(email, Qt::CaseInsensitive) == 0)
            return &account;
    }
    return nullptr;
}

bool AuthState::setPassword(const QString &email, const QString &password)
{
    const Account *found = accountByEmail(email);
    if (!found)
        return false;
    // The id is copied before the loop. Looping over the list for writing may detach it from the
    // data shared with demoAccounts, and found would then point into the old storage.
    const int id = found->id;
    for (Account &account : m_accounts) {
        if (account.id == id)
            account.password = password;
    }
    endSessions([id](const Grant &grant) { return grant.accountId == id; });
    return true;
}

// An unknown e-mail and a wrong password both give null, so the caller cannot tell them apart.
const Account *AuthState::checkPassword(const QString &email, const QString &password) const
{
    const Account *account = accountByEmail(email);
    return account && account->password == password ? account : nullptr;
}

TokenPair AuthState::signIn(int accountId)
{
    return issue(accountId, m_nextSession++);
}

// The used token is erased before the new pair is issued, so a second try with it gives nullopt.
// The session number carries over: a token of session 5 yields a pair of session 5. Access tokens
// issued earlier are left to run out by themselves.
std::optional<TokenPair> AuthState::refresh(const QString &refreshToken)
{
    const auto found = m_refreshTokens.constFind(refreshToken);
    if (refreshToken.isEmpty() || found == m_refreshTokens.cend())
        return std::nullopt;
    // A copy, because erasing the entry ends the life of what found points to.
    const Grant grant = *found;
    m_refreshTokens.erase(found);
    return issue(grant.accountId, grant.session);
}

// The account is filled in for an expired token too and left untouched for an unknown one. A token
// counts as expired from the very millisecond of expiresAt.
AuthState::TokenStatus AuthState::check(const QString &accessToken, const Account **account) const
{
    const auto found = m_accessTokens.constFind(accessToken);
    if (accessToken.isEmpty() || found == m_accessTokens.cend())
        return TokenStatus::Unknown;
    if (account)
        *account = this->account(found->accountId);
    return m_clock.elapsed() >= found->expiresAt ? TokenStatus::Expired : TokenStatus::Valid;
}

bool AuthState::signOut(const QString &accessToken, const QString &deviceId)
{
    const auto found = m_accessTokens.constFind(accessToken);
    if (accessToken.isEmpty() || found == m_accessTokens.cend())
        return false;
    // Copied because endSessions removes this very entry while its predicate still compares
    // against the session.
    const Grant grant = *found;
    const Account *owner = account(grant.accountId);
    m_logouts.append({deviceId, owner ? owner->email : QString()});
    endSessions([&grant](const Grant &other) { return other.session == grant.session; });
    return true;
}

// Tokens that ran out earlier keep their time; the others end now, and check's >= makes that
// immediate. Refresh tokens are untouched, so clients can still get a new pair.
void AuthState::expireAccessTokens()
{
    const qint64 now = m_clock.elapsed();
    for (Grant &grant : m_accessTokens)
        grant.expiresAt = std::min(grant.expiresAt, now);
}

TokenPair AuthState::issue(int accountId, quint64 session)
{
    TokenPair pair{newToken(), newToken()};
    // The lifetime is in seconds and the clock in milliseconds: 3600 becomes 3,600,000. Widening
    // before the multiplication avoids an int overflow for lifetimes above 2,147,483 seconds. A
    // later change of the lifetime affects new tokens only.
    const qint64 expiresAt = m_clock.elapsed() + qint64(m_tokenLifetime) * 1000;
    m_accessTokens.insert(pair.accessToken, {accountId, session, expiresAt});
    m_refreshTokens.insert(pair.refreshToken, {accountId, session, 0});
    return pair;
}

// Both tables are filtered with the same test; leaving out the refresh tokens would let an ended
// session come back to life.
void AuthState::endSessions(const std::function<bool(const Grant &)> &matches)
{
    m_accessTokens.removeIf([&matches](const auto &entry) { return matches(entry.value()); });
    m_refreshTokens.removeIf([&matches](const auto &entry) { return matches(entry.value()); });
}

} // namespace velmora::sim
