#pragma once

#include "core/team_progress.h"
#include "core/web_target.h"
#include "kit/refresh_list.h"
#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class ApiClient;
class GlassCard;
class LoadPages;
class TextBlock;

// How an instructor's teams are doing, from "staff/progress": per team a summary, the children
// who need a nudge and one card per child that opens the child's journal. The root's tab covers
// all of the user's teams; the page pushed from a team card covers one.
class VELMORA_UI_EXPORT TeamScreen : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        ApiClient &api;
        // Pushes a platform page; completes when it has been closed (this screen does not
        // reload then).
        std::function<QCoro::Task<>(WebTarget, std::optional<qint64>, std::optional<QString>)>
            openWeb;
    };

    // No `teamId` asks for all of the user's teams. `asTab` gives a title row instead of a page
    // bar with a back control.
    TeamScreen(Services services, std::optional<qint64> teamId, std::optional<QString> teamName,
               bool asTab, QWidget *parent = nullptr);

    // Fetches and applies the teams; completes when the answer has been applied.
    QCoro::Task<> load();

    bool isLoading() const { return m_loading; }
    const QList<TeamRecord> &teams() const { return m_teams; }
    const std::optional<QString> &message() const { return m_message; }
    RefreshList *list() const { return m_list; }

private:
    void redraw();
    void fillList();
    void fillEmpty();
    QList<RefreshList::Entry> teamSection(const TeamRecord &team, bool heading);
    QWidget *summaryCard(const TeamRecord &team);
    QWidget *nudgeCard(const QList<TeamMember> &flagged);
    void open(WebTarget target, std::optional<qint64> id, std::optional<QString> title);

    Services m_services;
    std::optional<qint64> m_teamId;
    bool m_asTab;
    bool m_loading = true;
    QList<TeamRecord> m_teams;
    std::optional<QString> m_hint;
    std::optional<QString> m_message;
    bool m_offline = false;
    TextBlock *m_title = nullptr;
    LoadPages *m_pages = nullptr;
    RefreshList *m_emptyList = nullptr;
    RefreshList *m_list = nullptr;
};

// One child's card: avatar, name with the captain's star, progress bar, chapters and quizzes,
// and the progress figure; a tap runs `onTap`.
GlassCard *memberCard(const TeamMember &member, std::function<void()> onTap);

// The muted line of a member card: chapters, then quizzes with their accuracy and when the last
// one was taken.
QString memberDetail(const TeamMember &member);

} // namespace velmora
