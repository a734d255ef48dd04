#include "sim/accounts.h"
#include "sim/api_routes.h"
#include "sim/platform_simulator.h"

#include <QJsonArray>

namespace velmora::sim {
namespace {

// Demo data shared by several dashboards: Maria is in Ioana's team and Elena's daughter.
constexpr int kEagleTeamId = 12;
constexpr int kHopeClubId = 3;
constexpr int kLiveRoomId = 4127;
const QString kEagleTeam = QStringLiteral("Vulturii");
const QString kHopeClub = QStringLiteral("Clubul Speranța Cluj");
const QString kInstructor = QStringLiteral("Ioana Dumitrescu");

QString isoTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

QString profileOf(const QString &role)
{
    const QString upper = role.toUpper();
    if (upper == QLatin1String("PARENT"))
        return QStringLiteral("parent");
    if (upper == QLatin1String("PATHFINDER") || upper.isEmpty())
        return QStringLiteral("pathfinder");
    return QStringLiteral("staff");
}

QJsonObject userRecord(const Account &account)
{
    QJsonObject user{
        {QStringLiteral("profile"), profileOf(account.role)},
        {QStringLiteral("role"), account.role},
        {QStringLiteral("first_name"), account.firstName},
        {QStringLiteral("name"), account.name},
    };
    if (!account.nickname.isEmpty())
        user.insert(QStringLiteral("nickname"), account.nickname);
    if (!account.avatarUrl.isEmpty())
        user.insert(QStringLiteral("avatar_url"), account.avatarUrl);
    return user;
}

QJsonObject chapter(const QString &book, int number, double progress)
{
    return {{QStringLiteral("book"), book},
            {QStringLiteral("chapter"), number},
            {QStringLiteral("progress"), progress},
            {QStringLiteral("done"), progress >= 100}};
}

QJsonArray mariaChapters()
{
    return {chapter(QStringLiteral("Daniel"), 1, 100), chapter(QStringLiteral("Daniel"), 2, 100),
            chapter(QStringLiteral("Daniel"), 3, 60), chapter(QStringLiteral("Daniel"), 6, 35),
            chapter(QStringLiteral("Psalmi"), 23, 0)};
}

QJsonObject mariaQuiz(const QDateTime &now)
{
    return {{QStringLiteral("attempts"), 14},
            {QStringLiteral("accuracy"), 82.5},
            {QStringLiteral("this_week"), 3},
            {QStringLiteral("last_at"), isoTime(now.addSecs(-2 * 3600))}};
}

QJsonArray liveRoom()
{
    return {QJsonObject{{QStringLiteral("id"), kLiveRoomId},
                        {QStringLiteral("label"), QStringLiteral("Recapitulare Daniel 3")},
                        {QStringLiteral("team_name"), kEagleTeam},
                        {QStringLiteral("created_by"), kInstructor},
                        {QStringLiteral("online"), 5}}};
}

QJsonObject team(int id, const QString &name, const QString &club, int members, bool mine,
                 double progress, int done, int total)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("club_name"), club},
            {QStringLiteral("members"), members},
            {QStringLiteral("mine"), mine},
            {QStringLiteral("progress_avg"), progress},
            {QStringLiteral("chapters_done"), done},
            {QStringLiteral("chapters_total"), total}};
}

QJsonObject club(int id, const QString &name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

QJsonObject mariaHome(const QDateTime &now)
{
    return {{QStringLiteral("unread_notifications"), 3},
            {QStringLiteral("arena_live"), liveRoom()},
            {QStringLiteral("team"), QJsonObject{{QStringLiteral("name"), kEagleTeam},
                                                 {QStringLiteral("instructor"), kInstructor}}},
            {QStringLiteral("chapters"), mariaChapters()},
            {QStringLiteral("quiz"), mariaQuiz(now)},
            {QStringLiteral("chapters_done"), 2},
            {QStringLiteral("progress_avg"), 59}};
}

QJsonObject newcomerHome()
{
    // A child who has just joined: no team, nothing assigned, no quiz yet.
    return {
        {QStringLiteral("unread_notifications"), 0}, {QStringLiteral("arena_live"), QJsonArray()},
        {QStringLiteral("chapters"), QJsonArray()},  {QStringLiteral("quiz"), QJsonObject()},
        {QStringLiteral("chapters_done"), 0},        {QStringLiteral("progress_avg"), 0}};
}

QJsonObject parentHome(const QDateTime &now)
{
    const QJsonObject maria{{QStringLiteral("name"), QStringLiteral("Maria Popescu")},
                            {QStringLiteral("team_name"), kEagleTeam},
                            {QStringLiteral("progress_avg"), 59},
                            {QStringLiteral("chapters_done"), 2},
                            {QStringLiteral("chapters_total"), 5},
                            {QStringLiteral("quiz"), mariaQuiz(now)},
                            {QStringLiteral("chapters"), mariaChapters()}};
    return {{QStringLiteral("unread_notifications"), 1},
            {QStringLiteral("arena_live"), QJsonArray()},
            {QStringLiteral("children"), QJsonArray{maria}},
            {QStringLiteral("teams"), QJsonArray()},
            {QStringLiteral("clubs"), QJsonArray()}};
}

QJsonObject instructorHome()
{
    return {{QStringLiteral("unread_notifications"), 2},
            {QStringLiteral("arena_live"), liveRoom()},
            {QStringLiteral("children"), QJsonArray()},
            {QStringLiteral("teams"),
             QJsonArray{team(kEagleTeamId, kEagleTeam, kHopeClub, 8, true, 64, 23, 40)}},
            {QStringLiteral("clubs"), QJsonArray{club(kHopeClubId, kHopeClub)}}};
}

QJsonObject adminHome()
{
    const QString capitalClub = QStringLiteral("Clubul Maranata București");
    return {
        {QStringLiteral("unread_notifications"), 0},
        {QStringLiteral("arena_live"), QJsonArray()},
        {QStringLiteral("children"), QJsonArray()},
        {QStringLiteral("teams"),
         QJsonArray{team(kEagleTeamId, kEagleTeam, kHopeClub, 8, false, 64, 23, 40),
                    team(15, QStringLiteral("Leii lui Iuda"), kHopeClub, 6, false, 41, 12, 30),
                    team(21, QStringLiteral("Porumbeii"), capitalClub, 10, false, 27, 9, 34)}},
        {QStringLiteral("clubs"), QJsonArray{club(kHopeClubId, kHopeClub), club(7, capitalClub)}}};
}

QJsonObject bodyFor(const Account &account, const QDateTime &now)
{
    const QString email = account.email.toLower();
    if (email == QLatin1String("maria.popescu@velmora.test"))
        return mariaHome(now);
    if (email == QLatin1String("elena.popescu@velmora.test"))
        return parentHome(now);
    if (email == QLatin1String("ioana.dumitrescu@velmora.test"))
        return instructorHome();
    if (email == QLatin1String("mihai.stan@velmora.test"))
        return adminHome();
    const QString profile = profileOf(account.role);
    if (profile == QLatin1String("pathfinder"))
        return newcomerHome();
    return {{QStringLiteral("unread_notifications"), 0},
            {QStringLiteral("arena_live"), QJsonArray()},
            {QStringLiteral("children"), QJsonArray()},
            {QStringLiteral("teams"), QJsonArray()},
            {QStringLiteral("clubs"), QJsonArray()}};
}

} // namespace

QJsonObject homePayload(const Account &account, const QDateTime &now)
{
    QJsonObject payload = bodyFor(account, now);
    payload.insert(QStringLiteral("user"), userRecord(account));
    return payload;
}

void addHomeRoutes(PlatformSimulator &simulator)
{
    simulator.addApiRoute(QStringLiteral("me/home"),
                          {{"GET"}, true, [](const ApiCall &call) {
                               return success(
                                   homePayload(*call.account, QDateTime::currentDateTimeUtc()));
                           }});
}

} // namespace velmora::sim
