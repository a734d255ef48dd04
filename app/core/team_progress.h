#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velmora {

// The "staff/progress" answer, read once with every default of the record. Counts shown "as
// received" stay numbers; numberText prints them.

struct TeamStats
{
    double progressAvg = 0;
    double chaptersDone = 0;
    double chaptersTotal = 0;
    // None when nobody in the team took a quiz.
    std::optional<double> accuracyAvg;
    double members = 0;
};

struct TeamMember
{
    qint64 id = 0;
    QString name;
    std::optional<QString> avatarUrl;
    QString teamRole;
    double progressPct = 0;
    double chaptersDone = 0;
    double chaptersTotal = 0;
    double quizAttempts = 0;
    std::optional<double> quizAccuracy;
    std::optional<QString> lastQuizAt;
    double daysSinceQuiz = 0;
    // Decided by the server; the app never works it out itself.
    bool needsAttention = false;

    static TeamMember fromJson(const QJsonObject &member);
    bool isCaptain() const { return teamRole == QLatin1String("CAPTAIN"); }
};

struct TeamRecord
{
    qint64 id = 0;
    QString name;
    std::optional<QString> clubName;
    TeamStats stats;
    QList<TeamMember> members; // in the server's order

    static TeamRecord fromJson(const QJsonObject &team);
    // The members the server flagged for a nudge, in the server's order.
    QList<TeamMember> flagged() const;
};

struct TeamProgress
{
    QList<TeamRecord> teams; // in the server's order
    // Why the list is empty, when the server says.
    std::optional<QString> hint;

    static TeamProgress fromJson(const QJsonObject &data);
};

// Why a child needs a nudge: "nu are capitole alocate", "n-a dat încă niciun quiz" and, for a
// child who has taken quizzes, "niciun quiz de N zile" from 14 days on, joined with " · ".
// Empty when none of them holds.
QString reason(const TeamMember &member);

// The journal's page title: "Jurnal — " and the name up to its first blank.
QString journalTitle(const QString &name);

// The text under "Nicio echipă": the server's hint, or the default when it sent none.
QString noTeamsMessage(const std::optional<QString> &hint);

} // namespace velmora
