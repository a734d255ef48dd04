/*
 * Serves the calling account's notifications from a board held in memory. reset() fills the board
 * with fixed entries and sorts them by age; the other board methods scan that one list and pick
 * entries by account id. A request can mark entries as read before its answer is built, so the
 * returned list and count already show the change. Entries store an age instead of a date, so they
 * look equally old whenever they are asked for. Read marks last until reset() builds the list
 * again.
 */
#include "sim/api_routes.h"
#include "sim/dashboards.h"
#include "sim/platform_simulator.h"

#include <algorithm>

// "notifications/list": the demo users' notifications, which they can mark read.
namespace velmora::sim {
namespace {

// In seconds, the unit of ageSeconds: 4 * kMinute is 240 and 6 * kDay is 518400.
constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
// Account ids. They have to equal the ids of the accounts that call the API, because list()
// compares them with call.account->id; an entry under another id would be shown to nobody.
constexpr int kMaria = 1042;
constexpr int kElena = 2011;
constexpr int kIoana = 3005;
constexpr int kMihai = 9001;
constexpr int kAndrei = 2012;
constexpr int kRadu = 3006;
constexpr int kSorin = 3007;

// Describes what a notification leads to. Without an id the key is left out, not sent as null:
// opens("arena_room", 4127) has both keys, opens("journal") only the target.
QJsonObject opens(const QString &target, std::optional<int> id = std::nullopt)
{
    QJsonObject open{{QStringLiteral("target"), target}};
    if (id)
        open.insert(QStringLiteral("id"), *id);
    return open;
}

QString isoTime(const QDateTime &time)
{
    // Converted to UTC first, so the text ends in "Z" and does not depend on the time zone of the
    // machine.
    return time.toUTC().toString(Qt::ISODate);
}

} // namespace

void NotificationBoard::reset()
{
    // The literals hold letters and quotation marks outside ASCII, so they are decoded explicitly
    // as UTF-8.
    const auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };
    // Assigning the whole list drops all read marks made so far. Of the two flags in an entry the
    // first is read and the second live, so 7006 starts unread and live. An empty {} at the end
    // means there is nothing to open. Ids should stay unique within an account, since markRead()
    // stops at its first match.
    m_notifications = {
        // Maria: three unread, as her dashboard's bell shows at the start.
        {7006, kMaria, 4 * kMinute, text("ARENA"), text("Ești așteptată în Arena"),
         text("Ioana Dumitrescu a deschis „Recapitulare Daniel 3”. Intră acum!"), false, true,
         opens(QStringLiteral("arena_room"), 4127)},
        {7005, kMaria, 3 * kHour, text("QUIZ_CONTESTATION"),
         text("Contestația ta a fost acceptată"),
         text("La întrebarea din Daniel 3 răspunsul tău era corect. Ai primit punctul înapoi."),
         false, false, opens(QStringLiteral("journal"))},
        {7004,
         kMaria,
         1 * kDay,
         text("ACHIEVEMENT"),
         text("Insignă nouă: Cititor fidel"),
         text("Ai citit șapte zile la rând. Ține-o tot așa!"),
         false,
         false,
         {}},
        {7003,
         kMaria,
         2 * kDay,
         text("GAMIFICATION"),
         text("Ai urcat pe locul 3 în echipă"),
         text("Cu 120 de puncte săptămâna asta ai trecut înaintea a doi colegi."),
         true,
         false,
         {}},
        {7002,
         kMaria,
         3 * kDay,
         text("TEAM"),
         text("Întâlnire sâmbătă la 10"),
         text("Vulturii se adună sâmbătă la biserică. Adu Biblia și caietul."),
         true,
         false,
         {}},
        // A kind and a destination this client does not know yet.
        {7001, kMaria, 6 * kDay, text("SURVEY"), text("Spune-ne părerea ta"),
         text("Cum ți s-a părut tabăra de vară? Răspunsul tău ne ajută s-o facem mai frumoasă."),
         true, false, opens(QStringLiteral("nowhere"))},

        {7012,
         kElena,
         5 * kHour,
         text("ACHIEVEMENT"),
         text("Maria a învățat Daniel 2"),
         text("Fiica ta a terminat tot capitolul. Felicitări!"),
         false,
         false,
         {}},
        {7011,
         kElena,
         4 * kDay,
         text("TEAM"),
         text("Program nou la Vulturii"),
         text("Întâlnirile se mută sâmbăta, de la ora 10."),
         true,
         false,
         {}},

        {7023, kIoana, 40 * kMinute, text("PATHFINDER_REGISTRATION"),
         text("Cerere nouă de înscriere"),
         text("Sara Toma vrea să intre în Vulturii. Verifică fișa echipei."), false, false,
         opens(QStringLiteral("team_details"), 12)},
        {7022,
         kIoana,
         6 * kHour,
         text("QUIZ_CONTESTATION"),
         text("Contestație de verificat"),
         text("Maria Popescu a contestat o întrebare din Daniel 3."),
         false,
         false,
         {}},
        {7021, kIoana, 2 * kDay, text("ARENA"), text("Duel aprobat"),
         text("Vulturii joacă vineri cu Porumbeii din București."), true, false,
         opens(QStringLiteral("arena_approvals"))},

        {7032,
         kMihai,
         1 * kDay,
         text("STAFF_REGISTRATION"),
         text("Instructor nou confirmat"),
         text("Radu Ilie conduce de azi echipa Stejarii."),
         true,
         false,
         {}},
        {7031,
         kMihai,
         5 * kDay,
         text("TEAM"),
         text("Echipă nouă în Cluj"),
         text("Clubul Speranța Cluj a deschis echipa Leii lui Iuda."),
         true,
         false,
         {}},

        {7042,
         kAndrei,
         2 * kHour,
         text("ACHIEVEMENT"),
         text("Ștefan a dat primul quiz"),
         text("Ștefan a răspuns corect la 8 din 10 întrebări."),
         false,
         false,
         {}},
        {7041,
         kAndrei,
         3 * kDay,
         text("TEAM"),
         text("Excursie cu Leii lui Iuda"),
         text("Sâmbătă mergem pe Feleac. Plecarea la 9, de la club."),
         true,
         false,
         {}},

        {7053,
         kRadu,
         25 * kMinute,
         text("QUIZ_CONTESTATION"),
         text("Contestație nouă"),
         text("Un copil din Stejarii a contestat o întrebare din Psalmi 23."),
         false,
         false,
         {}},
        {7052,
         kRadu,
         1 * kDay,
         text("TEAM"),
         text("Șoimii au un instructor nou"),
         text("Echipa Șoimii din clubul tău are de azi un alt instructor."),
         false,
         false,
         {}},
        {7051,
         kRadu,
         4 * kDay,
         text("ARENA"),
         text("Duel încheiat"),
         text("Stejarii au câștigat cu 7 la 5. Bravo!"),
         true,
         false,
         {}},

        {7063,
         kSorin,
         1 * kHour,
         text("STAFF_REGISTRATION"),
         text("Instructor de aprobat"),
         text("Un instructor nou așteaptă acordul tău pentru echipa Mugurii."),
         false,
         false,
         {}},
        {7062,
         kSorin,
         2 * kDay,
         text("GAMIFICATION"),
         text("Albinele conduc clasamentul"),
         text("Albinele au cea mai bună medie la quiz din club luna aceasta."),
         true,
         false,
         {}},
        {7061,
         kSorin,
         6 * kDay,
         text("TEAM"),
         text("Licuricii au pornit"),
         text("Echipa nouă are primii doi copii înscriși."),
         true,
         false,
         {}},
    };
    // Newest first, whatever order the list above is kept in.
    std::stable_sort(
        m_notifications.begin(), m_notifications.end(),
        [](const Notification &a, const Notification &b) { return a.ageSeconds < b.ageSeconds; });
}

// Relies on the order made by reset(): walking from the front and stopping at the limit gives the
// newest entries. For account 1042 with a limit of 2 these are 7006 (240 seconds old) and 7005
// (10800 seconds).
QJsonArray NotificationBoard::list(int accountId, int limit, const QDateTime &now) const
{
    QJsonArray list;
    for (const Notification &notification : m_notifications) {
        // Counts the records already taken, not the entries looked at, so other accounts'
        // notifications do not use up the limit. Tested before adding, so a limit of 0 gives an
        // empty array.
        if (list.size() >= limit)
            break;
        if (notification.accountId != accountId)
            continue;
        // Each created_at is worked out from the one `now` passed in, so the gaps between entries
        // are exact within an answer. On a later call the times move forward with the clock.
        QJsonObject record{
            {QStringLiteral("id"), notification.id},
            {QStringLiteral("title"), notification.title},
            {QStringLiteral("body"), notification.body},
            {QStringLiteral("created_at"), isoTime(now.addSecs(-notification.ageSeconds))},
            {QStringLiteral("is_read"), notification.read},
            {QStringLiteral("live"), notification.live},
            {QStringLiteral("category"), notification.category},
        };
        // The key is missing when there is nothing to open, so a client has to treat it as
        // optional.
        if (!notification.open.isEmpty())
            record.insert(QStringLiteral("open"), notification.open);
        list.append(record);
    }
    return list;
}

int NotificationBoard::unreadCount(int accountId) const
{
    // Goes over the whole board and knows no limit, so the count can exceed the unread records in
    // a shortened list. After reset() account 1042 has 3, even when only one record is asked for.
    return int(std::count_if(m_notifications.cbegin(), m_notifications.cend(),
                             [accountId](const Notification &notification) {
                                 return notification.accountId == accountId && !notification.read;
                             }));
}

// Entries past the limit of the current request are marked too, since the limit applies only to
// list().
void NotificationBoard::markAllRead(int accountId)
{
    for (Notification &notification : m_notifications) {
        if (notification.accountId == accountId)
            notification.read = true;
    }
}

bool NotificationBoard::markRead(int accountId, qint64 id)
{
    for (Notification &notification : m_notifications) {
        // Both must match, so one account cannot mark another's entry: account 1042 with id 7012
        // changes nothing and gets false. An entry that was already read still gives true.
        if (notification.accountId == accountId && notification.id == id) {
            notification.read = true;
            return true;
        }
    }
    return false;
}

namespace {

int limitOf(const HttpRequest &request)
{
    bool isNumber = false;
    const int limit = request.queryValue(QStringLiteral("limit")).toInt(&isNumber);
    // A missing, malformed, negative or overflowing value falls back to the default, while 0 is
    // kept and asks for no records. No upper bound is needed here, as list() cannot return more
    // than the board holds.
    return isNumber && limit >= 0 ? limit : NotificationBoard::kDefaultLimit;
}

// Needs call.account to be set, as it is read without a check.
HttpResponse listNotifications(NotificationBoard &board, const ApiCall &call)
{
    const int accountId = call.account->id;
    // Only the exact text "1" counts; "true" or "01" marks nothing.
    if (call.request.queryValue(QStringLiteral("mark_read")) == QLatin1String("1"))
        board.markAllRead(accountId);
    bool isNumber = false;
    // A missing parameter reads as a null string, which is not a number, so the board stays as it
    // is. Parsed as 64 bits to match the id type of markRead().
    const qint64 readId = call.request.queryValue(QStringLiteral("read_id")).toLongLong(&isNumber);
    if (isNumber)
        board.markRead(accountId, readId); // an id that is not the user's changes nothing
    // Built after both marks: with mark_read=1 each record has is_read true and unread_count is 0,
    // whatever the limit.
    return success(
        QJsonObject{{QStringLiteral("notifications"),
                     board.list(accountId, limitOf(call.request), QDateTime::currentDateTimeUtc())},
                    {QStringLiteral("unread_count"), board.unreadCount(accountId)}});
}

} // namespace

void addNotificationRoutes(PlatformSimulator &simulator)
{
    // The handler keeps this pointer, so the board must live as long as the route. reset()
    // replaces the entries inside the board, not the board itself, so the pointer stays valid
    // across it.
    NotificationBoard *board = &simulator.notifications();
    // Marking is done through the query of this same GET route, so fetching the list can also
    // change the board.
    simulator.addApiRoute(
        QStringLiteral("notifications/list"),
        {{"GET"}, true, [board](const ApiCall &call) { return listNotifications(*board, call); }});
}

} // namespace velmora::sim
