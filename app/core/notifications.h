#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace velmora {

class ApiAnswer;

struct Notification
{
    qint64 id = 0;
    QString title;
    QString body;
    std::optional<QString> createdAt;
    bool isRead = false; // only the value true counts
    bool live = false;
    QString category;
    // Where a tap leads: a destination key and an id, both optional.
    std::optional<QString> openTarget;
    std::optional<qint64> openId;
};

// The "notifications/list" state of the screen: what it shows and the unread count the root
// screen's badge follows. Local changes (an entry opened) hold until the next answer replaces
// them.
class NotificationsState
{
public:
    using Params = QList<QPair<QString, QString>>;

    // The list load: limit 50, `mark_read` when marking all, `read_id` when given.
    static Params loadParams(bool markAll, std::optional<qint64> readId = std::nullopt);
    // The fire-and-forget request that tells the server one entry was read.
    static Params markOneParams(qint64 id);
    // The Material icon of a category; the bell for one the list does not know.
    static QString iconFor(const QString &category);

    // A load's answer. Success replaces the list and the count (mark-all forces every entry read
    // and the count to 0 whatever the server says); failure keeps both and sets the message.
    void apply(const ApiAnswer &answer, bool markAll);
    // Marks every entry with `id` read at once; true when the entry was unread, the count then
    // one lower (never below 0) and the server is to be told.
    bool markRead(const Notification &notification);

    const QList<Notification> &notifications() const { return m_notifications; }
    qint64 unreadCount() const { return m_unreadCount; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &message() const { return m_message; }
    // Whether the last failure was no answer at all, rather than one that could not be used.
    bool offline() const { return m_offline; }

private:
    QList<Notification> m_notifications;
    qint64 m_unreadCount = 0;
    bool m_loading = true;
    std::optional<QString> m_message;
    bool m_offline = false;
};

} // namespace velmora
