#include "notifications.h"

#include "api_answer.h"
#include "json_fields.h"

#include <algorithm>

namespace velmora {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qint64 kMostUnread = 9999;

Notification notificationFrom(const QJsonObject &record)
{
    Notification notification;
    notification.id = json::integer(record, "id"_L1);
    notification.title = json::text(record, "title"_L1);
    notification.body = json::text(record, "body"_L1);
    notification.createdAt = json::optionalText(record, "created_at"_L1);
    notification.isRead = json::isTrue(record, "is_read"_L1);
    notification.live = json::isTrue(record, "live"_L1);
    notification.category = json::text(record, "category"_L1);
    const QJsonObject open = json::record(record, "open"_L1);
    notification.openTarget = json::optionalText(open, "target"_L1);
    if (json::optionalNumber(open, "id"_L1))
        notification.openId = json::integer(open, "id"_L1);
    return notification;
}

} // namespace

NotificationsState::Params NotificationsState::loadParams(bool markAll,
                                                          std::optional<qint64> readId)
{
    Params params{{QStringLiteral("limit"), QStringLiteral("50")}};
    if (markAll)
        params.append({QStringLiteral("mark_read"), QStringLiteral("1")});
    if (readId)
        params.append({QStringLiteral("read_id"), QString::number(*readId)});
    return params;
}

NotificationsState::Params NotificationsState::markOneParams(qint64 id)
{
    return {{QStringLiteral("limit"), QStringLiteral("1")},
            {QStringLiteral("read_id"), QString::number(id)}};
}

QString NotificationsState::iconFor(const QString &category)
{
    if (category == "ARENA"_L1)
        return QStringLiteral("sports_kabaddi");
    if (category == "QUIZ_CONTESTATION"_L1)
        return QStringLiteral("gavel");
    if (category == "STAFF_REGISTRATION"_L1 || category == "PATHFINDER_REGISTRATION"_L1)
        return QStringLiteral("person_add_alt_1");
    if (category == "ACHIEVEMENT"_L1 || category == "GAMIFICATION"_L1)
        return QStringLiteral("emoji_events");
    if (category == "TEAM"_L1)
        return QStringLiteral("groups");
    return QStringLiteral("notifications");
}

void NotificationsState::apply(const ApiAnswer &answer, bool markAll)
{
    m_loading = false;
    const std::optional<QJsonObject> data = answer.record();
    if (!data) {
        m_message = answer.messageOr(QStringLiteral("Nu s-au putut încărca notificările."));
        m_offline = answer.isOffline();
        return;
    }
    m_notifications.clear();
    for (const QJsonObject &record : json::records(*data, "notifications"_L1)) {
        Notification notification = notificationFrom(record);
        if (markAll)
            notification.isRead = true;
        m_notifications.append(notification);
    }
    m_unreadCount =
        markAll ? 0 : std::clamp<qint64>(json::integer(*data, "unread_count"_L1), 0, kMostUnread);
    m_message.reset();
}

bool NotificationsState::markRead(const Notification &notification)
{
    if (notification.isRead)
        return false;
    for (Notification &entry : m_notifications) {
        if (entry.id == notification.id)
            entry.isRead = true;
    }
    m_unreadCount = std::clamp<qint64>(m_unreadCount - 1, 0, kMostUnread);
    return true;
}

} // namespace velmora
