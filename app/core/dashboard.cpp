/*
 * Reads the dashboard's JSON into plain structs and derives display texts from them: names, role
 * labels, the greeting and club headings. Reading does not reject a record: the json helpers
 * supply a default for a missing or mistyped field, and lists keep only their object entries. The
 * helpers for quiz figures and chapters serve both the user's own data and that of each child.
 */
#include "dashboard.h"

#include "json_fields.h"

#include <algorithm>

namespace velmora {

namespace {

using namespace Qt::Literals::StringLiterals;

// The values fill the struct by position, here and in the other brace lists, so reordering fields
// in dashboard.h means reordering them here too. A missing accuracy stays none, which keeps it
// apart from a real 0.
QuizFigures quizFrom(const QJsonObject &quiz)
{
    return {json::integer(quiz, "attempts"_L1), json::optionalNumber(quiz, "accuracy"_L1),
            json::integer(quiz, "this_week"_L1), json::optionalText(quiz, "last_at"_L1)};
}

// Takes the object that holds the "chapters" list, not the list itself, so the dashboard's root
// and a child's record can both be passed.
QList<ChapterProgress> chaptersFrom(const QJsonObject &object)
{
    QList<ChapterProgress> chapters;
    for (const QJsonObject &chapter : json::records(object, "chapters"_L1)) {
        chapters.append({json::text(chapter, "book"_L1), json::text(chapter, "chapter"_L1),
                         json::number(chapter, "progress"_L1), json::isTrue(chapter, "done"_L1)});
    }
    return chapters;
}

ChildSummary childFrom(const QJsonObject &child)
{
    return {json::text(child, "name"_L1),
            json::optionalText(child, "avatar_url"_L1),
            json::optionalText(child, "team_name"_L1),
            json::number(child, "progress_avg"_L1),
            json::number(child, "chapters_done"_L1),
            json::number(child, "chapters_total"_L1),
            quizFrom(json::record(child, "quiz"_L1)),
            chaptersFrom(child)};
}

// A team whose "mine" is missing or anything but true counts as someone else's, and that can
// switch on the headings in clubHeadings.
TeamSummary teamFrom(const QJsonObject &team)
{
    return {json::integer(team, "id"_L1),
            json::text(team, "name"_L1),
            json::optionalText(team, "club_name"_L1),
            json::number(team, "members"_L1),
            json::isTrue(team, "mine"_L1),
            json::number(team, "progress_avg"_L1),
            json::number(team, "chapters_done"_L1),
            json::number(team, "chapters_total"_L1)};
}

} // namespace

DashboardUser DashboardUser::fromJson(const QJsonObject &user)
{
    return {user,
            json::text(user, "profile"_L1),
            json::text(user, "role"_L1),
            json::optionalText(user, "nickname"_L1),
            json::text(user, "first_name"_L1),
            json::text(user, "name"_L1),
            json::optionalText(user, "avatar_url"_L1)};
}

QString DashboardUser::displayName() const
{
    // An empty nickname counts as none, but one made only of spaces is shown as it is.
    return nickname && !nickname->isEmpty() ? *nickname : firstName;
}

QString DashboardUser::roleLabel() const
{
    // The profile is tested before the role, so a parent with the role ADMIN still reads
    // "Părinte". Comparisons are exact, case included; an unknown or empty role falls through to
    // "Staff".
    if (profile == "pathfinder"_L1)
        return QStringLiteral("Explorator");
    if (profile == "parent"_L1)
        return QStringLiteral("Părinte");
    if (role == "TEAM_LEADER"_L1 || role == "INSTRUCTOR"_L1)
        return QStringLiteral("Instructor");
    if (role == "PASTOR"_L1)
        return QStringLiteral("Pastor");
    if (role == "DIRECTOR"_L1)
        return QStringLiteral("Director");
    if (role == "NATIONAL_DIRECTOR"_L1)
        return QStringLiteral("Director național");
    if (role == "ADMIN"_L1)
        return QStringLiteral("Administrator");
    return QStringLiteral("Staff");
}

Dashboard Dashboard::fromJson(const QJsonObject &data)
{
    Dashboard dashboard;
    dashboard.user = DashboardUser::fromJson(json::record(data, "user"_L1));
    dashboard.unreadNotifications = json::integer(data, "unread_notifications"_L1);
    for (const QJsonObject &room : json::records(data, "arena_live"_L1)) {
        dashboard.arenaLive.append({json::integer(room, "id"_L1), json::text(room, "label"_L1),
                                    json::optionalText(room, "team_name"_L1),
                                    json::optionalText(room, "created_by"_L1),
                                    json::number(room, "online"_L1)});
    }
    const QJsonValue team = data.value("team"_L1);
    // An absent or null team leaves the optional empty, while an empty object still makes a team,
    // with an empty name.
    if (team.isObject()) {
        const QJsonObject record = team.toObject();
        dashboard.team =
            ChildTeam{json::text(record, "name"_L1), json::optionalText(record, "instructor"_L1)};
    }
    dashboard.chapters = chaptersFrom(data);
    dashboard.quiz = quizFrom(json::record(data, "quiz"_L1));
    dashboard.chaptersDone = json::number(data, "chapters_done"_L1);
    dashboard.progressAvg = json::number(data, "progress_avg"_L1);
    for (const QJsonObject &child : json::records(data, "children"_L1))
        dashboard.children.append(childFrom(child));
    for (const QJsonObject &entry : json::records(data, "teams"_L1))
        dashboard.teams.append(teamFrom(entry));
    for (const QJsonObject &club : json::records(data, "clubs"_L1))
        dashboard.clubs.append({json::integer(club, "id"_L1), json::text(club, "name"_L1)});
    return dashboard;
}

QString greetingFor(QTime time)
{
    // The minutes play no part: 10:59 is still morning, 11:00 to 17:59 is day, and 18:00 to 4:59
    // is evening. An invalid time has hour -1 and also gets the evening greeting.
    const int hour = time.hour();
    if (hour >= 5 && hour <= 10)
        return QStringLiteral("Bună dimineața");
    if (hour >= 11 && hour <= 17)
        return QStringLiteral("Bună ziua");
    return QStringLiteral("Bună seara");
}

QList<std::optional<QString>> clubHeadings(const QList<TeamSummary> &teams)
{
    // One slot for each team, all none at first, so the result lines up with the teams by index
    // even on the early return.
    QList<std::optional<QString>> headings(teams.size());
    const bool someoneElses =
        std::any_of(teams.begin(), teams.end(), [](const TeamSummary &team) { return !team.mine; });
    // Two teams get no headings even if one is someone else's, nor do five that are all the user's
    // own.
    if (!someoneElses || teams.size() < 3)
        return headings;
    // A blank club name is no club.
    const auto clubOf = [&teams](qsizetype index) -> std::optional<QString> {
        const std::optional<QString> &club = teams.at(index).clubName;
        // Blanks matter only for telling whether there is a club; the name itself is returned
        // untrimmed, so names that differ by a trailing space start separate runs.
        return club && !club->trimmed().isEmpty() ? club : std::nullopt;
    };
    for (qsizetype index = 0; index < teams.size(); ++index) {
        const std::optional<QString> club = clubOf(index);
        // Only neighbours are compared and nothing is sorted: clubs A, A, none, A give A, no
        // heading, "Fără club", A. The index test comes first, both to keep clubOf from reading
        // before the list and to give a first team without a club its heading.
        if (index == 0 || club != clubOf(index - 1))
            headings[index] = club.value_or(QStringLiteral("Fără club"));
    }
    return headings;
}

} // namespace velmora
