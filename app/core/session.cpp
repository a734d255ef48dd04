#include "session.h"

#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QDebug>
#include <QRandomGenerator>

namespace velmora {

namespace {

const QString kAuthToken = QStringLiteral("auth_token");
const QString kRefreshToken = QStringLiteral("refresh_token");
const QString kUserId = QStringLiteral("user_id");
const QString kUserName = QStringLiteral("user_name");
const QString kUserRole = QStringLiteral("user_role");
const QString kUserEmail = QStringLiteral("user_email");
const QString kDeviceId = QStringLiteral("device_id");
// Set while the keychain may still hold the tokens of a session that was signed out.
const QString kClearPending = QStringLiteral("session_clear_pending");

constexpr int kDeviceIdBytes = 16;
constexpr int kShortestKeptDeviceId = 16;

} // namespace

Session::Session(Preferences &preferences, SecureStore &secureStore)
    : m_preferences(preferences)
    , m_secureStore(secureStore)
{}

void Session::keychainUnavailable(const QString &why)
{
    if (!m_memoryOnly)
        qDebug().noquote() << "session: keychain unavailable, keeping the session in memory for "
                              "this run only:"
                           << why;
    m_memoryOnly = true;
}

QCoro::Task<> Session::ensureLoaded()
{
    if (m_loaded)
        co_return;
    const auto start = [this] { return load(); };
    const Tokens loaded = co_await m_load.run(start);
    if (!m_loaded) {
        m_tokens = loaded;
        m_loaded = true;
    }
}

QCoro::Task<Session::Tokens> Session::load()
{
    Tokens loaded;
    if (m_preferences.boolean(kClearPending).value_or(false)) {
        // A sign-out left tokens behind: finish it, and start signed out either way.
        if (co_await removeStoredTokens())
            m_preferences.remove(kClearPending);
        co_return loaded;
    }
    for (const QString &key : {kAuthToken, kRefreshToken}) {
        const SecureStore::Result result = co_await m_secureStore.read(key);
        if (result.ok()) {
            (key == kAuthToken ? loaded.access : loaded.refresh) = result.value;
        } else if (result.status != SecureStore::Status::NotFound) {
            keychainUnavailable(result.error);
            break;
        }
    }
    co_return loaded;
}

QCoro::Task<> Session::store(QString key, std::optional<QString> value)
{
    if (m_memoryOnly)
        co_return;
    SecureStore::Result result;
    if (value)
        result = co_await m_secureStore.write(key, *value);
    else
        result = co_await m_secureStore.remove(key);
    if (!result.ok())
        keychainUnavailable(result.error);
}

QCoro::Task<bool> Session::removeStoredTokens()
{
    bool removed = true;
    for (const QString &key : {kAuthToken, kRefreshToken}) {
        const SecureStore::Result result = co_await m_secureStore.remove(key);
        if (!result.ok()) {
            qDebug().noquote() << "session: cannot remove a token from the keychain:"
                               << result.error;
            removed = false;
        }
    }
    co_return removed;
}

QCoro::Task<std::optional<QString>> Session::token()
{
    co_await ensureLoaded();
    // A copy: QCoro moves from any non-const lvalue handed to co_return.
    co_return std::optional<QString>(m_tokens.access);
}

QCoro::Task<std::optional<QString>> Session::refreshToken()
{
    co_await ensureLoaded();
    co_return std::optional<QString>(m_tokens.refresh);
}

QCoro::Task<bool> Session::isLoggedIn()
{
    co_await ensureLoaded();
    co_return m_tokens.access.has_value();
}

QCoro::Task<SessionUser> Session::user()
{
    SessionUser user;
    user.email = m_preferences.string(kUserEmail);
    user.id = m_preferences.integer(kUserId);
    user.name = m_preferences.string(kUserName).value_or(QString());
    user.role = m_preferences.string(kUserRole).value_or(QString());
    co_return user;
}

QString Session::newDeviceId()
{
    QString id;
    id.reserve(kDeviceIdBytes * 2);
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < kDeviceIdBytes; ++i)
        id += QStringLiteral("%1").arg(random->bounded(256), 2, 16, QLatin1Char('0'));
    return id;
}

QCoro::Task<QString> Session::deviceId()
{
    const std::optional<QString> stored = m_preferences.string(kDeviceId);
    if (stored && stored->size() >= kShortestKeptDeviceId)
        co_return *stored;
    const QString id = newDeviceId();
    m_preferences.setString(kDeviceId, id);
    co_return id;
}

QCoro::Task<bool> Session::saveTokens(QString token, QString refreshToken, quint64 generation)
{
    co_await ensureLoaded();
    if (generation != m_generation)
        co_return false;
    m_tokens.access = token;
    m_tokens.refresh = refreshToken;
    const std::optional<QString> access = token;
    const std::optional<QString> refresh = refreshToken;
    co_await store(kAuthToken, access);
    co_await store(kRefreshToken, refresh);
    // A sign-out during the writes: the keychain runs its operations in order, so its removal
    // comes after them, and the mark of a removal that failed must stay.
    if (generation != m_generation)
        co_return false;
    // Both were written over: what the keychain holds is this session's again.
    if (!m_memoryOnly)
        m_preferences.remove(kClearPending);
    co_return true;
}

QCoro::Task<> Session::saveUser(QString email, qint64 id, QString name, QString role)
{
    m_preferences.setString(kUserEmail, email);
    m_preferences.setInteger(kUserId, id);
    m_preferences.setString(kUserName, name);
    m_preferences.setString(kUserRole, role);
    co_return;
}

QCoro::Task<bool> Session::clear()
{
    // All before the first wait: a renewal or sign-in in flight finds its session ended, and one
    // starting now finds neither a token to renew nor an account to sign in again.
    ++m_generation;
    m_tokens = {};
    m_loaded = true;
    for (const QString &key : {kUserId, kUserName, kUserRole, kUserEmail})
        m_preferences.remove(key);
    // Even in memory-only mode: the keychain may still hold the tokens of an earlier run.
    const bool removed = co_await removeStoredTokens();
    if (removed)
        m_preferences.remove(kClearPending);
    else
        m_preferences.setBoolean(kClearPending, true);
    co_return removed;
}

} // namespace velmora
