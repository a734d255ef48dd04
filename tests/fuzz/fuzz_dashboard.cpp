// The "me/home" answer: whatever the server sends, the dashboard keeps every record of its lists
// in order, only finite numbers, and texts the home page can print.
#include "fuzz_check.h"

#include "core/dashboard.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace velmora;

namespace {

qsizetype recordsIn(const QJsonObject &object, const char *key)
{
    qsizetype count = 0;
    for (const QJsonValue &entry : object.value(QLatin1String(key)).toArray())
        count += entry.isObject() ? 1 : 0;
    return count;
}

// As the page prints a number "as received": the text reads back as the number.
void checkNumber(double value, const QString &detail)
{
    FUZZ_CHECK(std::isfinite(value), detail);
    const QString text = numberText(value);
    bool ok = false;
    FUZZ_CHECK(text.toDouble(&ok) == value && ok, text + u' ' + detail);
}

void checkChapters(const QList<ChapterProgress> &chapters, const QString &detail)
{
    for (const ChapterProgress &chapter : chapters)
        checkNumber(chapter.progress, detail);
}

void checkQuiz(const QuizFigures &quiz, const QString &detail)
{
    if (quiz.accuracy)
        checkNumber(*quiz.accuracy, detail);
}

} // namespace

// The input is the body of the answer, read as the home page reads it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const std::optional<QJsonObject> record = fuzz::answerRecord(body);
    if (!record)
        return 0;
    const QString detail = QString::fromUtf8(body.left(300));
    const Dashboard dashboard = Dashboard::fromJson(*record);

    FUZZ_CHECK(dashboard.user.raw == record->value(QLatin1String("user")).toObject(), detail);
    FUZZ_CHECK(dashboard.team.has_value() == record->value(QLatin1String("team")).isObject(),
               detail);
    FUZZ_CHECK(dashboard.arenaLive.size() == recordsIn(*record, "arena_live"), detail);
    FUZZ_CHECK(dashboard.chapters.size() == recordsIn(*record, "chapters"), detail);
    FUZZ_CHECK(dashboard.children.size() == recordsIn(*record, "children"), detail);
    FUZZ_CHECK(dashboard.teams.size() == recordsIn(*record, "teams"), detail);
    FUZZ_CHECK(dashboard.clubs.size() == recordsIn(*record, "clubs"), detail);
    FUZZ_CHECK(!dashboard.user.roleLabel().isEmpty(), detail);

    for (const LiveRoom &room : dashboard.arenaLive)
        checkNumber(room.online, detail);
    checkChapters(dashboard.chapters, detail);
    checkQuiz(dashboard.quiz, detail);
    checkNumber(dashboard.chaptersDone, detail);
    checkNumber(dashboard.progressAvg, detail);
    for (const ChildSummary &child : dashboard.children) {
        for (const double value : {child.progressAvg, child.chaptersDone, child.chaptersTotal})
            checkNumber(value, detail);
        checkQuiz(child.quiz, detail);
        checkChapters(child.chapters, detail);
    }
    for (const TeamSummary &team : dashboard.teams) {
        for (const double value :
             {team.members, team.progressAvg, team.chaptersDone, team.chaptersTotal})
            checkNumber(value, detail);
    }

    // One heading place per team, and the first of a grouped list always has one.
    const QList<std::optional<QString>> headings = clubHeadings(dashboard.teams);
    FUZZ_CHECK(headings.size() == dashboard.teams.size(), detail);
    const bool grouped =
        std::any_of(headings.begin(), headings.end(),
                    [](const std::optional<QString> &heading) { return heading.has_value(); });
    if (grouped) {
        FUZZ_CHECK(headings.first().has_value(), detail);
        for (const std::optional<QString> &heading : headings)
            FUZZ_CHECK(!heading || !heading->trimmed().isEmpty(), detail);
    }
    return 0;
}
