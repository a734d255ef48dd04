#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace velmora {

// The "me/home" dashboard, read once with every default of the record, so that screens read
// fields rather than JSON keys. Numbers shown "as received" stay numbers; numberText prints them.

struct DashboardUser
{
    QJsonObject raw; // handed on unchanged to the settings page
    QString profile; // "pathfinder", "staff" or "parent"
    QString role;
    std::optional<QString> nickname;
    QString firstName;
    QString name;
    std::optional<QString> avatarUrl;

    static DashboardUser fromJson(const QJsonObject &user);
    // The nickname when there is one, else the first name.
    QString displayName() const;
    // "Explorator", "Părinte", "Instructor", …: the profile first, then the staff role.
    QString roleLabel() const;
};

struct LiveRoom
{
    qint64 id = 0;
    QString label;
    std::optional<QString> teamName;
    std::optional<QString> createdBy;
    double online = 0;
};

struct ChapterProgress
{
    QString book;
    QString chapter; // as received
    double progress = 0;
    bool done = false;
};

struct QuizFigures
{
    qint64 attempts = 0;
    std::optional<double> accuracy;
    qint64 thisWeek = 0;
    std::optional<QString> lastAt;
};

struct ChildTeam
{
    QString name;
    std::optional<QString> instructor;
};

// A child linked to a parent or a member of staff.
struct ChildSummary
{
    QString name;
    std::optional<QString> avatarUrl;
    std::optional<QString> teamName;
    double progressAvg = 0;
    double chaptersDone = 0;
    double chaptersTotal = 0;
    QuizFigures quiz;
    QList<ChapterProgress> chapters;
};

// A team a member of staff leads (`mine`) or sees through their club.
struct TeamSummary
{
    qint64 id = 0;
    QString name;
    std::optional<QString> clubName;
    double members = 0;
    bool mine = false;
    double progressAvg = 0;
    double chaptersDone = 0;
    double chaptersTotal = 0;
};

struct ClubRef
{
    qint64 id = 0;
    QString name;
};

struct Dashboard
{
    DashboardUser user;
    qint64 unreadNotifications = 0;
    QList<LiveRoom> arenaLive;
    // The child's own figures.
    std::optional<ChildTeam> team;
    QList<ChapterProgress> chapters;
    QuizFigures quiz;
    double chaptersDone = 0;
    double progressAvg = 0;
    // Parents and staff.
    QList<ChildSummary> children;
    QList<TeamSummary> teams;
    QList<ClubRef> clubs;

    static Dashboard fromJson(const QJsonObject &data);
};

// "Bună dimineața", "Bună ziua" or "Bună seara" for the hour of `time`.
QString greetingFor(QTime time);

// The club heading that goes before each team of a staff member's list, none where no heading
// goes. Teams are grouped by club only when one of them is not the user's own and there are
// three or more; then a heading starts every run of teams of one club, "Fără club" for teams
// without one.
QList<std::optional<QString>> clubHeadings(const QList<TeamSummary> &teams);

} // namespace velmora
