/*
 * Builds the teams, clubs and progress figures that staff accounts see and answers
 * "staff/progress" with them. teamsOf() chooses by account between the written demo teams and,
 * when the large data set is on, generated ones; spreadMembers() invents the children of most
 * teams. summarise() derives the team figures, which the record functions turn into JSON. Teams
 * are rebuilt from fixed ids on every call rather than stored, so the same account and settings
 * give the same figures, and only the quiz times follow the clock.
 */
#include "sim/api_routes.h"
#include "sim/dashboards.h"
#include "sim/platform_simulator.h"

// The teams of the demo, "staff/progress" and the pictures of the children in it.
namespace velmora::sim {
namespace {

// Teams name their club by text alone and only clubsOf() gives out these ids, so each id must stay
// paired there with the right name.
constexpr int kHopeClubId = 3;
constexpr int kCapitalClubId = 7;
constexpr int kBethelClubId = 11;
constexpr int kEmmanuelClubId = 13;
constexpr int kSpringClubId = 14;
constexpr int kUnnamedClubId = 16;
const QString kHopeClub = QStringLiteral("Clubul Speranța Cluj");
const QString kCapitalClub = QStringLiteral("Clubul Maranata București");
const QString kBethelClub = QStringLiteral("Clubul Betel Iași");
const QString kEmmanuelClub = QStringLiteral("Clubul Emanuel Brașov");
const QString kSpringClub = QStringLiteral("Clubul Izvorul Sibiu");

// Used both to register the picture page and to build each avatar_url, so the two cannot drift
// apart.
const QString kAvatarPath = QStringLiteral("/avatars/child.png");

// Generated teams start far above the demo's ids, so the two never meet.
constexpr int kLargeTeamBase = 100000;
// Generated clubs get the ids 5001 to 5004. largeTeam() and clubsOf() both number them by
// kLargeClubCount, which keeps the names in teams and in the club list the same.
constexpr int kLargeClubBase = 5000;
constexpr int kLargeClubCount = 4;

// Dividing by 10.0 keeps the fraction that integer division would drop: 77.14 becomes 771 and then
// 77.1.
double oneDecimal(double value)
{
    return qRound(value * 10) / 10.0;
}

// The seed must not be negative, since the remainder is used as a list index. 7 and 11 share no
// factor with the list length of 20, so twenty consecutive seeds use each first and last name
// once; after that the full names repeat. Seed 1101 gives positions 7 and 11.
QString generatedName(int seed)
{
    static const QStringList first = {
        QStringLiteral("Andrei"),   QStringLiteral("Bianca"),    QStringLiteral("Cezar"),
        QStringLiteral("Daria"),    QStringLiteral("Emanuel"),   QStringLiteral("Flavia"),
        QStringLiteral("Gabriel"),  QStringLiteral("Hana"),      QStringLiteral("Ionuț"),
        QStringLiteral("Iulia"),    QStringLiteral("Laurențiu"), QStringLiteral("Miriam"),
        QStringLiteral("Natan"),    QStringLiteral("Oana"),      QStringLiteral("Patricia"),
        QStringLiteral("Radu"),     QStringLiteral("Simona"),    QStringLiteral("Teodor"),
        QStringLiteral("Ștefania"), QStringLiteral("Vlad")};
    static const QStringList last = {
        QStringLiteral("Avram"),    QStringLiteral("Bălan"),  QStringLiteral("Ciobanu"),
        QStringLiteral("Dinu"),     QStringLiteral("Enache"), QStringLiteral("Florea"),
        QStringLiteral("Gheorghe"), QStringLiteral("Hodiș"),  QStringLiteral("Iordache"),
        QStringLiteral("Jitaru"),   QStringLiteral("Lupu"),   QStringLiteral("Manole"),
        QStringLiteral("Neagu"),    QStringLiteral("Olaru"),  QStringLiteral("Preda"),
        QStringLiteral("Roman"),    QStringLiteral("Sârbu"),  QStringLiteral("Tănase"),
        QStringLiteral("Ursu"),     QStringLiteral("Zamfir")};
    return first.at((seed * 7) % first.size()) + QLatin1Char(' ') +
           last.at((seed * 11) % last.size());
}

// `count` children whose figures add up to exactly the team's: progress averaging `progress`,
// `done` of `total` chapters learned. Every number follows from the ids, so runs repeat.
QList<TeamMember> spreadMembers(int firstId, int count, int progress, int done, int total,
                                bool tookQuizzes = true)
{
    QList<TeamMember> members;
    members.reserve(count);
    // Limits the swing so that no child leaves the range 0 to 100: an average of 10 allows at most
    // 10 either way. The average itself must lie in that range.
    const int swing = std::min({12, progress, 100 - progress});
    int assigned = 0;
    for (int index = 0; index < count; ++index) {
        const int id = firstId + index;
        TeamMember member;
        member.id = id;
        member.name = generatedName(id);
        member.hasAvatar = id % 4 != 0;
        member.captain = index == 0;
        // The first children take the remainder: 34 chapters for 10 children gives four children 4
        // and six children 3. Keep total at or above count, because children left with no chapters
        // drop out of the average in summarise().
        member.chaptersTotal = total / count + (index < total % count ? 1 : 0);
        // Proportional shares of the learned chapters never exceed a child's assigned ones.
        const int before = assigned;
        assigned += member.chaptersTotal;
        // Each child gets the difference between two rounded-down running shares, so the parts add
        // up to exactly `done`, which must not exceed `total`. With 14 of 20 over five children
        // the running shares are 2, 5, 8, 11 and 14, giving 2, 3, 3, 3 and 3. The 64-bit product
        // avoids overflow, and the max() avoids dividing by zero when there are no chapters.
        member.chaptersDone = int(qint64(done) * assigned / std::max(total, 1) -
                                  qint64(done) * before / std::max(total, 1));
        // Pairs swing up and down by the same amount, so the average stays `progress`; an odd
        // one out stays on it.
        const bool paired = index + 1 < count || index % 2 == 1;
        // Successive pairs move by one third, two thirds and all of the swing. For six children
        // around 41 the swing is 12, so they get 45, 37, 49, 33, 53 and 29, which sum to 246, or 6
        // times 41.
        const int step = paired ? swing * ((index / 2) % 3 + 1) / 3 : 0;
        member.progress = progress + (index % 2 == 0 ? step : -step);
        if (tookQuizzes) {
            // The figures come from remainders of the id. Days stay at 8 or below, under the limit
            // of 14 in needsAttention(), and an id with remainder 5 by 6 has attempts but no known
            // accuracy. Id 1101 gets 2 attempts, accuracy 81, 3 days and 2 hours.
            member.quizAttempts = 1 + id % 11;
            if (id % 6 != 5)
                member.quizAccuracy = 60 + (id * 13) % 36 + (id % 2 == 0 ? 0.5 : 0.0);
            member.daysSinceQuiz = id % 9;
            member.hoursSinceQuiz = 1 + id % 20;
        }
        members.append(member);
    }
    return members;
}

// The captain flag is not set here; eagles() sets it afterwards. The hours only matter with at
// least one attempt, because memberRecord() writes no quiz time otherwise.
TeamMember member(int id, const QString &name, bool avatar, double progress, int done, int total,
                  int attempts, std::optional<double> accuracy, int days, int hours)
{
    TeamMember result;
    result.id = id;
    result.name = name;
    result.hasAvatar = avatar;
    result.progress = progress;
    result.chaptersDone = done;
    result.chaptersTotal = total;
    result.quizAttempts = attempts;
    result.quizAccuracy = accuracy;
    result.daysSinceQuiz = days;
    result.hoursSinceQuiz = hours;
    return result;
}

Team eagles()
{
    // Maria's team, written out so that every kind of child is in it: a captain, a three-word
    // name, children flagged for each reason, quizzes without a known accuracy.
    QList<TeamMember> members = {
        member(1061, QStringLiteral("Ana Maria Ionescu"), true, 100, 5, 5, 21, 91.5, 1, 3),
        member(1042, QStringLiteral("Maria Popescu"), false, 59, 2, 5, 14, 82.5, 0, 2),
        member(1063, QStringLiteral("Petru Rusu"), true, 81, 6, 8, 9, 77, 2, 5),
        member(1064, QStringLiteral("Ilinca Georgescu"), true, 70, 5, 8, 5, std::nullopt, 4, 1),
        member(1065, QStringLiteral("David Moldovan"), true, 30, 2, 7, 3, 64, 20, 6),
        member(1066, QStringLiteral("Rebeca Lazăr"), true, 44, 3, 7, 7, 70.5, 6, 4),
        member(1067, QStringLiteral("Sara Toma"), true, 0, 0, 0, 0, std::nullopt, 0, 0),
        member(1068, QStringLiteral("Iosif Barbu"), false, 0, 0, 0, 0, std::nullopt, 0, 0),
    };
    members.first().captain = true;
    return {12, QStringLiteral("Vulturii"), kHopeClub, members};
}

// A generated team numbers its children upwards from the first id given, so these blocks must not
// overlap: team 21 takes 1201 to 1210. An id not listed yields nothing, and teamsOf() then skips
// the seat.
std::optional<Team> demoTeam(int id)
{
    switch (id) {
    case 12:
        return eagles();
    case 15:
        return Team{15, QStringLiteral("Leii lui Iuda"), kHopeClub,
                    spreadMembers(1101, 6, 41, 12, 30)};
    case 21:
        return Team{21, QStringLiteral("Porumbeii"), kCapitalClub,
                    spreadMembers(1201, 10, 27, 9, 34)};
    case 31:
        return Team{31, QStringLiteral("Stejarii"), kBethelClub,
                    spreadMembers(1301, 5, 72, 14, 20)};
    case 32:
        return Team{32, QStringLiteral("Șoimii"), kBethelClub, spreadMembers(1321, 4, 55, 8, 16)};
    case 41:
        return Team{41, QStringLiteral("Luceferii"), kEmmanuelClub,
                    spreadMembers(1401, 6, 48, 10, 24)};
    case 42:
        return Team{42, QStringLiteral("Cerbii"), kEmmanuelClub, spreadMembers(1421, 3, 35, 3, 12)};
    case 43:
        return Team{43, QStringLiteral("Albinele"), kSpringClub,
                    spreadMembers(1441, 4, 80, 13, 16)};
    case 44:
        // An empty club name makes the record functions leave out "club_name" altogether.
        return Team{44, QStringLiteral("Mugurii"), QString(), spreadMembers(1461, 3, 20, 2, 9)};
    case 45:
        // Just started: nobody has taken a quiz yet.
        return Team{45, QStringLiteral("Licuricii"), QString(),
                    spreadMembers(1481, 2, 10, 1, 6, false)};
    default:
        return std::nullopt;
    }
}

// Every figure follows from the index. Index 1 gives 4 children at 57 percent with 12 chapters, of
// which 12 * 57 / 100, rounded down to 6, are learned; the first child has id 3000010 and the club
// is number 1.
Team largeTeam(int index, const LargeData &large)
{
    Team team;
    team.id = kLargeTeamBase + index;
    team.name = QStringLiteral("Echipa %1").arg(index + 1);
    // Runs of two teams per club and every fifth team without one, so club headings vary.
    if (index % 5 != 4)
        team.club = QStringLiteral("Clubul Demo %1").arg((index / 2) % kLargeClubCount + 1);
    // Only the first team can take the requested size; the others have 3 to 6 children.
    const int count = index == 0 && large.members > 0 ? large.members : 3 + index % 4;
    const int progress = 20 + (index * 37) % 75;
    const int total = count * (2 + index % 4);
    // Ids of ordinary teams are ten apart, which is enough for their 6 children at most. The first
    // team has its own block from 2000000, as its size is set from outside.
    const int firstId = index == 0 ? 2000000 : 3000000 + index * 10;
    team.members = spreadMembers(firstId, count, progress, total * progress / 100, total);
    return team;
}

// A demo account's place in a team, by id only; teamsOf() looks up the team and makes a TeamSeat
// of it.
struct Seat
{
    int teamId;
    bool mine;
};

// The address must already be in lower case, which teamsOf() sees to. The order here is the order
// in the answer, and an unlisted address gets no teams.
QList<Seat> demoSeats(const QString &email)
{
    if (email == QLatin1String("ioana.dumitrescu@velmora.test"))
        return {{12, true}};
    if (email == QLatin1String("mihai.stan@velmora.test"))
        return {{12, false}, {15, false}, {21, false}};
    if (email == QLatin1String("radu.ilie@velmora.test"))
        return {{31, true}, {32, false}};
    if (email == QLatin1String("sorin.matei@velmora.test"))
        return {{41, true}, {42, false}, {43, true}, {44, true}, {45, true}};
    return {};
}

// Staff is defined by exclusion: any role other than these two counts, in any letter case, so a
// new role is staff unless it is added here. An empty role is not staff.
bool isStaff(const Account &account)
{
    const QString role = account.role.toUpper();
    return !role.isEmpty() && role != QLatin1String("PATHFINDER") &&
           role != QLatin1String("PARENT");
}

QJsonObject clubRecord(int id, const QString &name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

struct Summary
{
    double progress = 0;
    int done = 0;
    int total = 0;
    // Stays empty when no child has a known accuracy, so that the answer can omit it instead of
    // reporting 0.
    std::optional<double> accuracy;
};

// Averages count each child once, whatever the number of chapters. In team 12 six of the eight
// children have chapters, so progress is 384 / 6 = 64; five have an accuracy, so that average is
// 385.5 / 5 = 77.1. The chapter sums are 23 of 40.
Summary summarise(const Team &team)
{
    // Children without assigned chapters have no progress to average.
    Summary summary;
    double progressSum = 0;
    int withChapters = 0;
    double accuracySum = 0;
    int withAccuracy = 0;
    for (const TeamMember &member : team.members) {
        summary.done += member.chaptersDone;
        summary.total += member.chaptersTotal;
        if (member.chaptersTotal > 0) {
            progressSum += member.progress;
            ++withChapters;
        }
        if (member.quizAccuracy) {
            accuracySum += *member.quizAccuracy;
            ++withAccuracy;
        }
    }
    if (withChapters > 0)
        summary.progress = oneDecimal(progressSum / withChapters);
    if (withAccuracy > 0)
        summary.accuracy = oneDecimal(accuracySum / withAccuracy);
    return summary;
}

QString isoTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

QJsonObject memberRecord(const TeamMember &member, const QDateTime &now, const QUrl &avatarBase)
{
    QJsonObject record{
        {QStringLiteral("id"), member.id},
        {QStringLiteral("name"), member.name},
        {QStringLiteral("team_role"),
         member.captain ? QStringLiteral("CAPTAIN") : QStringLiteral("MEMBER")},
        {QStringLiteral("progress_pct"), member.progress},
        {QStringLiteral("chapters_done"), member.chaptersDone},
        {QStringLiteral("chapters_total"), member.chaptersTotal},
        {QStringLiteral("quiz_attempts"), member.quizAttempts},
        {QStringLiteral("days_since_quiz"), member.daysSinceQuiz},
        {QStringLiteral("needs_attention"), member.needsAttention()},
    };
    if (member.hasAvatar) {
        record.insert(QStringLiteral("avatar_url"), avatarBase.toString() + kAvatarPath +
                                                        QStringLiteral("?id=%1").arg(member.id));
    }
    if (member.quizAccuracy)
        record.insert(QStringLiteral("quiz_accuracy"), *member.quizAccuracy);
    if (member.quizAttempts > 0) {
        // Days and hours add up to one age in seconds: 1 day and 3 hours is 97200. Hours must stay
        // below 24, or the time would no longer agree with "days_since_quiz".
        const qint64 ago = qint64(member.daysSinceQuiz) * 86400 + member.hoursSinceQuiz * 3600;
        record.insert(QStringLiteral("last_quiz_at"), isoTime(now.addSecs(-ago)));
    }
    return record;
}

HttpResponse staffProgress(const PlatformSimulator &simulator, const ApiCall &call)
{
    // The account can be dereferenced because the route is registered as needing a token, and
    // dispatchApi() refuses such a call when there is no account.
    if (!isStaff(*call.account))
        return refusal(QStringLiteral("Doar instructorii văd progresul echipelor."), 403);
    const QString teamParameter = call.request.queryValue(QStringLiteral("team_id"));
    std::optional<int> wanted;
    // Null means the parameter was not sent. An empty value is different: it fails the number
    // check and is refused with 400.
    if (!teamParameter.isNull()) {
        bool isNumber = false;
        wanted = teamParameter.toInt(&isNumber);
        if (!isNumber)
            return refusal(QStringLiteral("Cerere invalidă."), 400);
    }

    // Taken once, so all quiz times in one answer are measured from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QUrl avatarBase = simulator.baseUrl();
    QJsonArray teams;
    for (const TeamSeat &seat : teamsOf(*call.account, simulator.largeData())) {
        if (!wanted || seat.team.id == *wanted)
            teams.append(progressTeamRecord(seat.team, now, avatarBase));
    }
    // The search covers the account's own teams only, so a team of someone else and a team that
    // does not exist get the same refusal.
    if (wanted && teams.isEmpty())
        return refusal(QStringLiteral("Nu ai acces la această echipă."), 403);
    QJsonObject data{{QStringLiteral("teams"), teams}};
    // Reached only without a team_id, since a filter that matches nothing has already been
    // refused.
    if (teams.isEmpty()) {
        data.insert(QStringLiteral("hint"),
                    QStringLiteral("Nu ești încă instructor la nicio echipă. Directorul clubului "
                                   "te poate trece în fișa echipei."));
    }
    return success(data);
}

// One small square for every child's picture: enough for a client to show that it loads them.
const QByteArray &avatarPicture()
{
    // Decoded on the first call and kept for the life of the program, which is why a reference can
    // be returned.
    static const QByteArray picture = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR42mPQ27GMJMQwqmFUw/"
        "DVAAAOkowQJthiVQAAAABJRU5ErkJggg==");
    return picture;
}

} // namespace

// Any one reason is enough, and the limit is inclusive: 14 days since the last quiz flags a child,
// 13 do not.
bool TeamMember::needsAttention() const
{
    return chaptersTotal == 0 || quizAttempts == 0 || daysSinceQuiz >= 14;
}

QList<TeamSeat> teamsOf(const Account &account, const LargeData &large)
{
    QList<TeamSeat> seats;
    // The large set replaces the demo teams for staff instead of adding to them. Other accounts
    // fall through to the seats listed by address.
    if (large.on() && isStaff(account)) {
        seats.reserve(large.teams);
        // Two teams in three are marked as the account's own: indexes 0 and 2 are, index 1 is not.
        for (int index = 0; index < large.teams; ++index)
            seats.append({largeTeam(index, large), index % 3 != 1});
        return seats;
    }
    for (const Seat &seat : demoSeats(account.email.toLower())) {
        if (const std::optional<Team> team = demoTeam(seat.teamId))
            seats.append({*team, seat.mine});
    }
    return seats;
}

// Uses the same test as teamsOf(), so clubs and teams switch to the large set together. A seat
// added in demoSeats() needs its team's club listed here for that account.
QJsonArray clubsOf(const Account &account, const LargeData &large)
{
    if (large.on() && isStaff(account)) {
        QJsonArray clubs;
        for (int index = 0; index < kLargeClubCount; ++index)
            clubs.append(clubRecord(kLargeClubBase + index + 1,
                                    QStringLiteral("Clubul Demo %1").arg(index + 1)));
        return clubs;
    }
    const QString email = account.email.toLower();
    if (email == QLatin1String("ioana.dumitrescu@velmora.test"))
        return {clubRecord(kHopeClubId, kHopeClub)};
    if (email == QLatin1String("mihai.stan@velmora.test"))
        return {clubRecord(kHopeClubId, kHopeClub), clubRecord(kCapitalClubId, kCapitalClub)};
    if (email == QLatin1String("radu.ilie@velmora.test"))
        return {clubRecord(kBethelClubId, kBethelClub)};
    if (email == QLatin1String("sorin.matei@velmora.test")) {
        // The platform can hold a club whose name was never filled in.
        return {clubRecord(kEmmanuelClubId, kEmmanuelClub), clubRecord(kSpringClubId, kSpringClub),
                QJsonObject{{QStringLiteral("id"), kUnnamedClubId}}};
    }
    return {};
}

// "members" is a number here, whereas progressTeamRecord() uses the same key for the array of
// children and puts the number under "stats".
QJsonObject homeTeamRecord(const TeamSeat &seat)
{
    const Summary summary = summarise(seat.team);
    QJsonObject record{{QStringLiteral("id"), seat.team.id},
                       {QStringLiteral("name"), seat.team.name},
                       {QStringLiteral("members"), int(seat.team.members.size())},
                       {QStringLiteral("mine"), seat.mine},
                       {QStringLiteral("progress_avg"), summary.progress},
                       {QStringLiteral("chapters_done"), summary.done},
                       {QStringLiteral("chapters_total"), summary.total}};
    if (!seat.team.club.isEmpty())
        record.insert(QStringLiteral("club_name"), seat.team.club);
    return record;
}

QJsonObject progressTeamRecord(const Team &team, const QDateTime &now, const QUrl &avatarBase)
{
    const Summary summary = summarise(team);
    QJsonObject stats{{QStringLiteral("progress_avg"), summary.progress},
                      {QStringLiteral("chapters_done"), summary.done},
                      {QStringLiteral("chapters_total"), summary.total},
                      {QStringLiteral("members"), int(team.members.size())}};
    // Left out when unknown, so a client can tell a missing average from an average of 0.
    if (summary.accuracy)
        stats.insert(QStringLiteral("accuracy_avg"), *summary.accuracy);
    QJsonArray members;
    for (const TeamMember &member : team.members)
        members.append(memberRecord(member, now, avatarBase));
    QJsonObject record{{QStringLiteral("id"), team.id},
                       {QStringLiteral("name"), team.name},
                       {QStringLiteral("stats"), stats},
                       {QStringLiteral("members"), members}};
    if (!team.club.isEmpty())
        record.insert(QStringLiteral("club_name"), team.club);
    return record;
}

void addStaffRoutes(PlatformSimulator &simulator)
{
    // The route's function is stored inside the simulator it points to, so the pointer lasts as
    // long as the function is registered there. staffProgress() asks for the base URL on each call
    // because no port is known yet when routes are added.
    const PlatformSimulator *sim = &simulator;
    simulator.addApiRoute(
        QStringLiteral("staff/progress"),
        {{"GET"}, true, [sim](const ApiCall &call) { return staffProgress(*sim, call); }});
    // One address for every child's picture, told apart by the query the page ignores.
    simulator.addPage(kAvatarPath, {{"GET"}, [](const HttpRequest &) {
                                        return HttpResponse::raw(200, "image/png", avatarPicture());
                                    }});
}

} // namespace velmora::sim
