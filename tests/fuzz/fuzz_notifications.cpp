// The "notifications/list" answer: the list keeps every record in order, the badge's count stays
// within 0 to 9999 whatever the server counts, and marking entries read never takes it below 0.
#include "fuzz_check.h"

#include "core/api_answer.h"
#include "core/api_client.h"
#include "core/notifications.h"

#include <QJsonArray>

#include <algorithm>

using namespace velmora;

// The first byte says whether the load marks all read (odd); the rest is the answer's body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool markAll = data[0] & 1;
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    const QString detail = QString::fromUtf8(body.left(300));
    const ApiAnswer answer(ApiClient::decode(200, body));

    NotificationsState state;
    state.apply(answer, markAll);
    FUZZ_CHECK(!state.isLoading(), detail);
    const std::optional<QJsonObject> record = answer.record();
    if (!record) {
        FUZZ_CHECK(state.notifications().isEmpty() && state.unreadCount() == 0, detail);
        FUZZ_CHECK(state.message() && !state.message()->trimmed().isEmpty(), detail);
        return 0;
    }
    FUZZ_CHECK(!state.message(), detail);

    qsizetype records = 0;
    for (const QJsonValue &entry : record->value(QLatin1String("notifications")).toArray())
        records += entry.isObject() ? 1 : 0;
    FUZZ_CHECK(state.notifications().size() == records, detail);
    FUZZ_CHECK(state.unreadCount() >= 0 && state.unreadCount() <= 9999, detail);
    if (markAll) {
        FUZZ_CHECK(state.unreadCount() == 0, detail);
        for (const Notification &notification : state.notifications())
            FUZZ_CHECK(notification.isRead, detail);
    }

    // Opening every entry in turn, as shown: only an unread one is told to the server, and then
    // every entry of its id reads as read.
    const QList<Notification> shown = state.notifications();
    for (const Notification &notification : shown) {
        FUZZ_CHECK(!NotificationsState::iconFor(notification.category).isEmpty(), detail);
        const qint64 before = state.unreadCount();
        const bool told = state.markRead(notification);
        FUZZ_CHECK(told == !notification.isRead, detail);
        FUZZ_CHECK(state.unreadCount() == (told ? std::max<qint64>(before - 1, 0) : before),
                   detail);
        if (!told)
            continue;
        for (const Notification &entry : state.notifications())
            FUZZ_CHECK(entry.id != notification.id || entry.isRead, detail);
    }
    return 0;
}
