#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velmora {

class SecureStore;
class Session;

struct SavedAccount
{
    QString email;
    QString password;
    QString name;
    QString role;
    std::optional<QString> avatarUrl;

    // Keys in the stored order: email, password, name, role, avatar_url (null when none).
    QByteArray toJsonText() const;
    // None when the object is not a valid account ("avatar_url" neither text nor null).
    static std::optional<SavedAccount> fromJson(const QJsonObject &object);

    bool operator==(const SavedAccount &) const = default;
};

// The accounts that signed in on this installation, most recent first, at most six, kept as
// one JSON text in the secure store.
class Accounts
{
public:
    static constexpr int kMaximum = 6;
    static const QString kStoreKey;

    Accounts(SecureStore &store, Session &session);

    // A stored element that cannot be read is skipped; the valid ones are never lost because
    // of it.
    QCoro::Task<QList<SavedAccount>> all();
    QCoro::Task<std::optional<SavedAccount>> byEmail(QString email);
    // False when the store could not be read or written; the reason is on the debug output. A
    // list that could not be read is never written over.
    QCoro::Task<bool> remember(SavedAccount account);
    QCoro::Task<bool> forget(QString email);
    QCoro::Task<> setAvatar(std::optional<QString> url);

    static QByteArray serialise(const QList<SavedAccount> &accounts);
    static QList<SavedAccount> parse(const QString &text);

private:
    // None when the store could not be read (nothing stored reads as an empty list).
    QCoro::Task<std::optional<QList<SavedAccount>>> read();
    QCoro::Task<bool> write(QList<SavedAccount> accounts);

    SecureStore &m_store;
    Session &m_session;
};

} // namespace velmora
