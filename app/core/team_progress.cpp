/*
 * Turns the JSON answer on team progress into plain records and words the sentences shown with
 * them. Parsing goes downwards: TeamProgress::fromJson builds each team, which builds its stats
 * and its members, appended in the order json::records yields them. The text functions keep no
 * state between calls, so they can be called in any order.
 */
#include "team_progress.h"

#include "api_answer.h"
#include "json_fields.h"

namespace velmora {

namespace {

using namespace Qt::Literals::StringLiterals;

// The limit is inclusive: 14 days without a quiz are mentioned, 13 are not.
constexpr double kQuietDays = 14;

TeamStats statsFrom(const QJsonObject &stats)
{
    return {json::number(stats, "progress_avg"_L1), json::number(stats, "chapters_done"_L1),
            json::number(stats, "chapters_total"_L1),
            json::optionalNumber(stats, "accuracy_avg"_L1), json::number(stats, "members"_L1)};
}

} // namespace

TeamMember TeamMember::fromJson(const QJsonObject &member)
{
    // The values fill the fields by position, so their order must match the declaration of
    // TeamMember; two swapped numbers would still compile.
    return {json::integer(member, "id"_L1),
            json::text(member, "name"_L1),
            json::optionalText(member, "avatar_url"_L1),
            json::text(member, "team_role"_L1),
            json::number(member, "progress_pct"_L1),
            json::number(member, "chapters_done"_L1),
            json::number(member, "chapters_total"_L1),
            json::number(member, "quiz_attempts"_L1),
            json::optionalNumber(member, "quiz_accuracy"_L1),
            json::optionalText(member, "last_quiz_at"_L1),
            json::number(member, "days_since_quiz"_L1),
            json::isTrue(member, "needs_attention"_L1)};
}

TeamRecord TeamRecord::fromJson(const QJsonObject &team)
{
    TeamRecord record{json::integer(team, "id"_L1),
                      json::text(team, "name"_L1),
                      json::optionalText(team, "club_name"_L1),
                      statsFrom(json::record(team, "stats"_L1)),
                      {}};
    for (const QJsonObject &member : json::records(team, "members"_L1))
        record.members.append(TeamMember::fromJson(member));
    return record;
}

QList<TeamMember> TeamRecord::flagged() const
{
    QList<TeamMember> found;
    for (const TeamMember &member : members) {
        if (member.needsAttention)
            found.append(member);
    }
    return found;
}

TeamProgress TeamProgress::fromJson(const QJsonObject &data)
{
    TeamProgress progress;
    for (const QJsonObject &team : json::records(data, "teams"_L1))
        progress.teams.append(TeamRecord::fromJson(team));
    progress.hint = json::optionalText(data, "hint"_L1);
    return progress;
}

QString reason(const TeamMember &member)
{
    QStringList parts;
    if (member.chaptersTotal == 0)
        parts.append(QStringLiteral("nu are capitole alocate"));
    // The days count only for a member with at least one attempt, so the two quiz sentences never
    // appear together. No chapters, 3 attempts and 20 quiet days give two parts: the missing
    // chapters and the 20 days.
    if (member.quizAttempts == 0)
        parts.append(QStringLiteral("n-a dat încă niciun quiz"));
    else if (member.daysSinceQuiz >= kQuietDays)
        parts.append(QStringLiteral("niciun quiz de ") + numberText(member.daysSinceQuiz) +
                     QStringLiteral(" zile"));
    return parts.join(QStringLiteral(" · "));
}

QString journalTitle(const QString &name)
{
    // indexOf gives -1 without a space, and then the whole name is used; "Ana Maria" has its blank
    // at 3 and gives "Jurnal — Ana".
    const qsizetype blank = name.indexOf(u' ');
    return QStringLiteral("Jurnal — ") + (blank < 0 ? name : name.left(blank));
}

QString noTeamsMessage(const std::optional<QString> &hint)
{
    // A blank hint explains nothing, like a blank message of an answer.
    if (hint && !hint->trimmed().isEmpty())
        return *hint;
    return QStringLiteral("Nu ești trecut ca instructor la nicio echipă.");
}

} // namespace velmora
