/*
 * Builds the answer of "me/home" from fixed demo content and live simulator state. bodyFor picks
 * the content by e-mail address, or by role for accounts without a page of their own, and
 * homePayload then adds the user, the unread count and, outside the pathfinder profile, teams,
 * clubs and children. Times are computed back from the moment of the request, so the demo does not
 * age. Several averages and counts are typed in by hand and have to match the chapter lists beside
 * them.
 */
#include "sim/accounts.h"
#include "sim/api_routes.h"
#include "sim/dashboards.h"
#include "sim/platform_simulator.h"

#include <QJsonArray>

namespace velmora::sim {
namespace {

// Demo data shared by several dashboards: Maria is in Ioana's team and Elena's daughter. The
// teams and clubs of staff come from the team data that "staff/progress" shows too.
constexpr int kLiveRoomId = 4127;
const QString kEagleTeam = QStringLiteral("Vulturii");
const QString kInstructor = QStringLiteral("Ioana Dumitrescu");

// The conversion to UTC makes the text end in "Z", so a client in another time zone reads the same
// moment.
QString isoTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// Reduces the roles to three profiles, ignoring case. An empty role counts as a pathfinder, and a
// role not named here falls through to staff, so a new role for children or parents must be added
// above the last line.
QString profileOf(const QString &role)
{
    const QString upper = role.toUpper();
    if (upper == QLatin1String("PARENT"))
        return QStringLiteral("parent");
    if (upper == QLatin1String("PATHFINDER") || upper.isEmpty())
        return QStringLiteral("pathfinder");
    return QStringLiteral("staff");
}

// An empty nickname or avatar leaves its key out instead of sending an empty text, so a client has
// to cope with the missing key.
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

// "done" follows from the progress, so the two cannot disagree: 100 gives true and 60 gives false.
QJsonObject chapter(const QString &book, int number, double progress)
{
    return {{QStringLiteral("book"), book},
            {QStringLiteral("chapter"), number},
            {QStringLiteral("progress"), progress},
            {QStringLiteral("done"), progress >= 100}};
}

// mariaHome and parentHome state figures that come from this list: (100 + 100 + 60 + 35 + 0) / 5 =
// 59 on average, 2 done and 5 in total. Nothing computes them, so a change here has to be carried
// over to both.
QJsonArray mariaChapters()
{
    return {chapter(QStringLiteral("Daniel"), 1, 100), chapter(QStringLiteral("Daniel"), 2, 100),
            chapter(QStringLiteral("Daniel"), 3, 60), chapter(QStringLiteral("Daniel"), 6, 35),
            chapter(QStringLiteral("Psalmi"), 23, 0)};
}

// Used for Maria's own page and for her entry on her parent's page, so the two show the same quiz
// figures. The last quiz is two hours before the request.
QJsonObject mariaQuiz(const QDateTime &now)
{
    return {{QStringLiteral("attempts"), 14},
            {QStringLiteral("accuracy"), 82.5},
            {QStringLiteral("this_week"), 3},
            {QStringLiteral("last_at"), isoTime(now.addSecs(-2 * 3600))}};
}

// Maria and her instructor both get this room, so the two pages show the same live session. The
// other pages send an empty array under the same key.
QJsonArray liveRoom()
{
    return {QJsonObject{{QStringLiteral("id"), kLiveRoomId},
                        {QStringLiteral("label"), QStringLiteral("Recapitulare Daniel 3")},
                        {QStringLiteral("team_name"), kEagleTeam},
                        {QStringLiteral("created_by"), kInstructor},
                        {QStringLiteral("online"), 5}}};
}

QJsonObject mariaHome(const QDateTime &now)
{
    return {{QStringLiteral("arena_live"), liveRoom()},
            {QStringLiteral("team"), QJsonObject{{QStringLiteral("name"), kEagleTeam},
                                                 {QStringLiteral("instructor"), kInstructor}}},
            {QStringLiteral("chapters"), mariaChapters()},
            {QStringLiteral("quiz"), mariaQuiz(now)},
            {QStringLiteral("chapters_done"), 2},
            {QStringLiteral("progress_avg"), 59}};
}

// "chapters" and "quiz" are sent empty, while "team" is left out altogether, so a client meets
// both forms of missing data.
QJsonObject newcomerHome()
{
    // A child who has just joined: no team, nothing assigned, no quiz yet.
    return {{QStringLiteral("arena_live"), QJsonArray()},
            {QStringLiteral("chapters"), QJsonArray()},
            {QStringLiteral("quiz"), QJsonObject()},
            {QStringLiteral("chapters_done"), 0},
            {QStringLiteral("progress_avg"), 0}};
}

// The chapters and the quiz come from the functions behind Maria's own page; only the three
// summary figures are repeated by hand.
QJsonObject parentHome(const QDateTime &now)
{
    const QJsonObject maria{{QStringLiteral("name"), QStringLiteral("Maria Popescu")},
                            {QStringLiteral("team_name"), kEagleTeam},
                            {QStringLiteral("progress_avg"), 59},
                            {QStringLiteral("chapters_done"), 2},
                            {QStringLiteral("chapters_total"), 5},
                            {QStringLiteral("quiz"), mariaQuiz(now)},
                            {QStringLiteral("chapters"), mariaChapters()}};
    return {{QStringLiteral("arena_live"), QJsonArray()},
            {QStringLiteral("children"), QJsonArray{maria}}};
}

// Only the total is derived, from the length of the list. The average and the number done are
// passed in and have to fit the chapters given.
QJsonObject childRecord(const QString &name, const QString &team, double progress, int done,
                        const QJsonArray &chapters, const QJsonObject &quiz)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("team_name"), team},
            {QStringLiteral("progress_avg"), progress},
            {QStringLiteral("chapters_done"), done},
            {QStringLiteral("chapters_total"), int(chapters.size())},
            {QStringLiteral("quiz"), quiz},
            {QStringLiteral("chapters"), chapters}};
}

// Ștefan's average is (100 + 45 + 0) / 3, about 48.3 and passed as 48, with 1 chapter done.
// Irina's record has no other keys, which shows whether a client copes without chapters and quiz.
QJsonObject parentOfTwoHome(const QDateTime &now)
{
    // One child with everything, and one just linked: only a name so far.
    const QJsonObject quiz{{QStringLiteral("attempts"), 4},
                           {QStringLiteral("accuracy"), 80},
                           {QStringLiteral("this_week"), 0},
                           {QStringLiteral("last_at"), isoTime(now.addSecs(-2 * 3600))}};
    const QJsonArray chapters{chapter(QStringLiteral("Geneza"), 1, 100),
                              chapter(QStringLiteral("Geneza"), 2, 45),
                              chapter(QStringLiteral("Psalmi"), 1, 0)};
    return {{QStringLiteral("arena_live"), QJsonArray()},
            {QStringLiteral("children"),
             QJsonArray{childRecord(QStringLiteral("Ștefan Marin"), QStringLiteral("Leii lui Iuda"),
                                    48, 1, chapters, quiz),
                        QJsonObject{{QStringLiteral("name"), QStringLiteral("Irina Marin")}}}}};
}

// The average is (100 + 70) / 2 = 85 with 1 chapter done. The last quiz is 26 hours back, more
// than a full day, unlike the two hours on the other pages. The director's teams are not set here
// but added by homePayload.
QJsonObject directorHome(const QDateTime &now)
{
    const QJsonObject quiz{{QStringLiteral("attempts"), 9},
                           {QStringLiteral("accuracy"), 74.5},
                           {QStringLiteral("this_week"), 2},
                           {QStringLiteral("last_at"), isoTime(now.addSecs(-26 * 3600))}};
    const QJsonArray chapters{chapter(QStringLiteral("Iona"), 1, 100),
                              chapter(QStringLiteral("Iona"), 2, 70)};
    return {{QStringLiteral("arena_live"), QJsonArray()},
            {QStringLiteral("children"),
             QJsonArray{childRecord(QStringLiteral("Tudor Matei"), QStringLiteral("Luceferii"), 85,
                                    1, chapters, quiz)}}};
}

// The addresses are compared in lower case and before the role, since a demo account would
// otherwise get the general page for its profile. Each branch sets "arena_live", so that key is
// present for everyone.
QJsonObject bodyFor(const Account &account, const QDateTime &now)
{
    const QString email = account.email.toLower();
    if (email == QLatin1String("maria.popescu@velmora.test"))
        return mariaHome(now);
    if (email == QLatin1String("elena.popescu@velmora.test"))
        return parentHome(now);
    if (email == QLatin1String("andrei.marin@velmora.test"))
        return parentOfTwoHome(now);
    if (email == QLatin1String("sorin.matei@velmora.test"))
        return directorHome(now);
    // Only the live room is special for this account; her teams and clubs come from homePayload
    // like those of other staff.
    if (email == QLatin1String("ioana.dumitrescu@velmora.test"))
        return {{QStringLiteral("arena_live"), liveRoom()}};
    if (profileOf(account.role) == QLatin1String("pathfinder"))
        return newcomerHome();
    return {{QStringLiteral("arena_live"), QJsonArray()}};
}

} // namespace

// The fixed body comes first and the live parts are laid over it, so "user",
// "unread_notifications", "teams" and "clubs" would replace keys of the same name in the body.
QJsonObject homePayload(const PlatformSimulator &simulator, const Account &account,
                        const QDateTime &now)
{
    QJsonObject payload = bodyFor(account, now);
    payload.insert(QStringLiteral("user"), userRecord(account));
    // The bell follows the notifications, so marking them read shows here at the next load.
    payload.insert(QStringLiteral("unread_notifications"),
                   simulator.notifications().unreadCount(account.id));
    // Parents pass this test as well as staff, so they also get "teams" and "clubs". For a
    // pathfinder these keys and "children" are not added.
    if (profileOf(account.role) != QLatin1String("pathfinder")) {
        QJsonArray teams;
        for (const TeamSeat &seat : teamsOf(account, simulator.largeData()))
            teams.append(homeTeamRecord(seat));
        payload.insert(QStringLiteral("teams"), teams);
        payload.insert(QStringLiteral("clubs"), clubsOf(account, simulator.largeData()));
        // Children set by bodyFor are kept, as for the director who is also a parent. The others
        // get an empty array, so the key is there for each account outside the pathfinder profile.
        if (!payload.contains(QStringLiteral("children")))
            payload.insert(QStringLiteral("children"), QJsonArray());
    }
    return payload;
}

void addHomeRoutes(PlatformSimulator &simulator)
{
    const PlatformSimulator *sim = &simulator;
    // The payload is built anew for each call with the current time, so a changed large data set
    // or newly read notifications show at the next request.
    simulator.addApiRoute(
        QStringLiteral("me/home"),
        {{"GET"}, true, [sim](const ApiCall &call) {
             return success(homePayload(*sim, *call.account, QDateTime::currentDateTimeUtc()));
         }});
}

} // namespace velmora::sim
