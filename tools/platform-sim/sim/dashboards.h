#pragma once

#include "sim/accounts.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QUrl>

#include <optional>

// The data behind the dashboards, the notifications and the team progress, shared by their
// routes so that "me/home", "notifications/list" and "staff/progress" always agree.
namespace velmora::sim {

// The demo users' notifications with their read state. Times are ages, so the list never goes
// stale however long the simulator runs.
class NotificationBoard
{
public:
    static constexpr int kDefaultLimit = 50;

    NotificationBoard() { reset(); }
    void reset();

    // The account's notifications, newest first, at most `limit` of them.
    QJsonArray list(int accountId, int limit, const QDateTime &now) const;
    int unreadCount(int accountId) const;
    void markAllRead(int accountId);
    // False when the id is not one of the account's notifications.
    bool markRead(int accountId, qint64 id);

private:
    struct Notification
    {
        qint64 id = 0;
        int accountId = 0;
        qint64 ageSeconds = 0;
        QString category;
        QString title;
        QString body;
        bool read = false;
        bool live = false;
        QJsonObject open; // empty: the notification leads nowhere
    };

    QList<Notification> m_notifications; // newest first
};

// A generated data set for benchmarks: every member of staff sees `teams` teams, the first of
// them with `members` children. Off while `teams` is 0.
struct LargeData
{
    int teams = 0;
    int members = 0;

    bool on() const { return teams > 0; }
};

struct TeamMember
{
    int id = 0;
    QString name;
    bool hasAvatar = false;
    bool captain = false;
    double progress = 0;
    int chaptersDone = 0;
    int chaptersTotal = 0;
    int quizAttempts = 0;
    std::optional<double> quizAccuracy;
    int daysSinceQuiz = 0;
    int hoursSinceQuiz = 0; // within the day, so that last quizzes are not all at the same hour

    bool needsAttention() const;
};

struct Team
{
    int id = 0;
    QString name;
    QString club; // empty: the team belongs to no club
    QList<TeamMember> members;
};

// A team as one account sees it: "mine" is false for a team shown only through the user's club.
struct TeamSeat
{
    Team team;
    bool mine = true;
};

QList<TeamSeat> teamsOf(const Account &account, const LargeData &large);
QJsonArray clubsOf(const Account &account, const LargeData &large);
// The team card of "me/home" and the team section of "staff/progress", from the same figures.
QJsonObject homeTeamRecord(const TeamSeat &seat);
QJsonObject progressTeamRecord(const Team &team, const QDateTime &now, const QUrl &avatarBase);

} // namespace velmora::sim
