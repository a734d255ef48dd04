/*
 * Keeps the remembered sign-ins as one JSON array under a single secure store key, so a change
 * reads the whole list, edits a copy and writes the whole list back. The private read step tells
 * an empty store from a failed one. The methods that change the list stop on a failure, because
 * writing after it would replace accounts that are merely unreachable. Lookups turn the same
 * failure into an empty result. Addresses are matched without regard to case throughout.
 */
#include "accounts.h"

#include "json_text.h"
#include "platform/secure_store.h"
#include "session.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace velmora {

const QString Accounts::kStoreKey = QStringLiteral("velmora_saved_accounts_v1");

namespace {

bool sameEmail(const QString &a, const QString &b)
{
    return a.toLower() == b.toLower();
}

// Lenient on purpose of loading: a password stored as the number 1234 reads as "1234", and a null
// or absent field becomes empty text instead of costing the account.
QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(jsonText(value));
    default:
        return QString();
    }
}

} // namespace

QByteArray SavedAccount::toJsonText() const
{
    // Written from an ordered list because QJsonObject sorts its keys by name. Without an avatar
    // the key is still written, with null as its value.
    return orderedObjectText({
        {QStringLiteral("email"), email},
        {QStringLiteral("password"), password},
        {QStringLiteral("name"), name},
        {QStringLiteral("role"), role},
        {QStringLiteral("avatar_url"), avatarUrl ? QJsonValue(*avatarUrl) : QJsonValue()},
    });
}

std::optional<SavedAccount> SavedAccount::fromJson(const QJsonObject &object)
{
    const QJsonValue avatar = object.value(QStringLiteral("avatar_url"));
    // The avatar is the one field that can reject an account: 5 or an object does, while null and
    // a missing key both pass and leave avatarUrl unset.
    if (!avatar.isString() && !avatar.isNull() && !avatar.isUndefined())
        return std::nullopt;
    SavedAccount account;
    account.email = textOf(object.value(QStringLiteral("email")));
    account.password = textOf(object.value(QStringLiteral("password")));
    account.name = textOf(object.value(QStringLiteral("name")));
    account.role = textOf(object.value(QStringLiteral("role")));
    if (avatar.isString())
        account.avatarUrl = avatar.toString();
    return account;
}

Accounts::Accounts(SecureStore &store, Session &session)
    : m_store(store)
    , m_session(session)
{}

QByteArray Accounts::serialise(const QList<SavedAccount> &accounts)
{
    // Joined by hand, since passing the elements through QJsonArray would lose their key order. An
    // empty list gives "[]".
    QByteArray text = "[";
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (i)
            text += ',';
        text += accounts[i].toJsonText();
    }
    return text + ']';
}

QList<SavedAccount> Accounts::parse(const QString &text)
{
    QList<SavedAccount> accounts;
    // Nothing stored is ordinary, so it returns before the parser and its debug message.
    if (text.isEmpty())
        return accounts;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that fails to parse gives a null document, so broken JSON and a top-level object both
    // end here.
    if (!document.isArray()) {
        qDebug() << "saved accounts: the stored list is not a JSON array, reading none";
        return accounts;
    }
    for (const QJsonValue &element : document.array()) {
        const auto account =
            element.isObject() ? SavedAccount::fromJson(element.toObject()) : std::nullopt;
        if (account)
            accounts.append(*account);
        else
            qDebug() << "saved accounts: skipping an element that is not a valid account";
    }
    return accounts;
}

QCoro::Task<std::optional<QList<SavedAccount>>> Accounts::read()
{
    const SecureStore::Result result = co_await m_store.read(kStoreKey);
    // Must stay an empty list, not nullopt: remember() gives up on nullopt, so the first account
    // could never be added.
    if (result.status == SecureStore::Status::NotFound)
        co_return QList<SavedAccount>();
    if (!result.ok()) {
        qDebug().noquote() << "saved accounts: cannot read the keychain:" << result.error;
        co_return std::nullopt;
    }
    co_return parse(result.value);
}

// Callers cannot tell a failed read from an empty list here, so code that writes back must start
// from read() instead.
QCoro::Task<QList<SavedAccount>> Accounts::all()
{
    const std::optional<QList<SavedAccount>> accounts = co_await read();
    co_return accounts.value_or(QList<SavedAccount>());
}

QCoro::Task<std::optional<SavedAccount>> Accounts::byEmail(QString email)
{
    if (email.isEmpty())
        co_return std::nullopt;
    const QList<SavedAccount> accounts = co_await all();
    for (const SavedAccount &account : accounts) {
        if (sameEmail(account.email, email))
            co_return account;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> Accounts::write(QList<SavedAccount> accounts)
{
    const QString text = QString::fromUtf8(serialise(accounts));
    const SecureStore::Result result = co_await m_store.write(kStoreKey, text);
    if (!result.ok()) {
        qDebug().noquote() << "saved accounts: not remembered, the keychain refused:"
                           << result.error;
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Accounts::remember(SavedAccount account)
{
    std::optional<QList<SavedAccount>> stored = co_await read();
    if (!stored)
        co_return false;
    QList<SavedAccount> accounts = *stored;
    // Removing before prepending both prevents duplicates and moves a returning account to the
    // front: [A, B, C] with B remembered again becomes [B, A, C]. The old entry is replaced whole,
    // avatar included.
    accounts.removeIf([&](const SavedAccount &a) { return sameEmail(a.email, account.email); });
    accounts.prepend(account);
    // The newest entry is at the front, so cutting the end drops the oldest: six stored plus a new
    // one makes seven, and the seventh goes.
    if (accounts.size() > kMaximum)
        accounts.resize(kMaximum);
    co_return co_await write(accounts);
}

// The list is written back even when no address matched, so true means the write succeeded, not
// that an account was found.
QCoro::Task<bool> Accounts::forget(QString email)
{
    std::optional<QList<SavedAccount>> stored = co_await read();
    if (!stored)
        co_return false;
    QList<SavedAccount> accounts = *stored;
    accounts.removeIf([&](const SavedAccount &a) { return sameEmail(a.email, email); });
    co_return co_await write(accounts);
}

QCoro::Task<> Accounts::setAvatar(std::optional<QString> url)
{
    const SessionUser user = co_await m_session.user();
    const std::optional<QString> email = user.email;
    if (!email || email->isEmpty())
        co_return;
    std::optional<QList<SavedAccount>> stored = co_await read();
    if (!stored)
        co_return;
    QList<SavedAccount> accounts = *stored;
    for (SavedAccount &account : accounts) {
        if (!sameEmail(account.email, *email))
            continue;
        // An unchanged avatar ends here and spares a store write.
        if (account.avatarUrl == url)
            co_return;
        // Changed in place, so the order by latest sign-in is kept.
        account.avatarUrl = url;
        co_await write(accounts);
        co_return;
    }
}

} // namespace velmora
