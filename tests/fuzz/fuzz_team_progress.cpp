// The "staff/progress" answer: every team and member record is kept in the server's order, the
// nudge list is exactly the members the server flagged, and every text the page builds from a
// member stands.
#include "fuzz_check.h"

#include "core/team_progress.h"

#include <QJsonArray>

#include <cmath>

using namespace velmora;

namespace {

// A key that is missing or holds no array gives an empty list. Entries that are not objects are
// dropped, so [{"id":1}, 7, {"id":2}] gives two records, at indexes 0 and 1. The harness relies on
// these indexes matching the decoded lists.
QList<QJsonObject> recordsIn(const QJsonObject &object, const char *key)
{
    QList<QJsonObject> found;
    for (const QJsonValue &entry : object.value(QLatin1String(key)).toArray()) {
        if (entry.isObject())
            found.append(entry.toObject());
    }
    return found;
}

// Both arguments must describe the same record; the caller pairs them by index after comparing the
// list sizes.
void checkMember(const TeamMember &member, const QJsonObject &sent, const QString &detail)
{
    // Only a JSON true counts as flagged: a 1 or the text "true" must decode to false.
    FUZZ_CHECK(member.needsAttention ==
                   (sent.value(QLatin1String("needs_attention")) == QJsonValue(true)),
               detail);
    for (const double value : {member.progressPct, member.chaptersDone, member.chaptersTotal,
                               member.quizAttempts, member.daysSinceQuiz})
        FUZZ_CHECK(std::isfinite(value), detail);
    FUZZ_CHECK(!member.quizAccuracy || std::isfinite(*member.quizAccuracy), detail);
    // Every reason is one of the three, joined.
    const QString why = reason(member);
    // Empty parts are skipped, so a member with no reason at all passes.
    for (const QString &part : why.split(QStringLiteral(" · "), Qt::SkipEmptyParts)) {
        FUZZ_CHECK(part == QLatin1String("nu are capitole alocate") ||
                       part == QStringLiteral("n-a dat încă niciun quiz") ||
                       (part.startsWith(QLatin1String("niciun quiz de ")) &&
                        part.endsWith(QLatin1String(" zile"))),
                   why + u' ' + detail);
    }
    const QString title = journalTitle(member.name);
    // The prefix "Jurnal — " is 9 characters long, so mid(9) is what comes from the name, and no
    // space may be left in it.
    FUZZ_CHECK(title.startsWith(QStringLiteral("Jurnal — ")) && !title.mid(9).contains(u' '),
               title + u' ' + detail);
}

} // namespace

// The input is the body of the answer, read as the team page reads it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const std::optional<QJsonObject> record = fuzz::answerRecord(body);
    if (!record)
        return 0;
    const QString detail = QString::fromUtf8(body.left(300));
    const TeamProgress progress = TeamProgress::fromJson(*record);

    const QList<QJsonObject> teams = recordsIn(*record, "teams");
    // A failed check aborts, so the at() calls below never run past the end of either list.
    FUZZ_CHECK(progress.teams.size() == teams.size(), detail);
    FUZZ_CHECK(!noTeamsMessage(progress.hint).trimmed().isEmpty(), detail);
    for (qsizetype index = 0; index < teams.size(); ++index) {
        const TeamRecord &team = progress.teams.at(index);
        const QList<QJsonObject> members = recordsIn(teams.at(index), "members");
        FUZZ_CHECK(team.members.size() == members.size(), detail);
        // Indexes of the flagged members, in the order sent. With members 0 and 2 flagged, the
        // first nudged entry is compared with member 0 and the second with member 2.
        QList<qint64> flagged;
        for (qsizetype at = 0; at < members.size(); ++at) {
            checkMember(team.members.at(at), members.at(at), detail);
            if (team.members.at(at).needsAttention)
                flagged.append(at);
        }
        const QList<TeamMember> nudged = team.flagged();
        FUZZ_CHECK(nudged.size() == flagged.size(), detail);
        for (qsizetype at = 0; at < nudged.size(); ++at)
            FUZZ_CHECK(nudged.at(at).id == team.members.at(flagged.at(at)).id &&
                           nudged.at(at).name == team.members.at(flagged.at(at)).name,
                       detail);
    }
    return 0;
}
