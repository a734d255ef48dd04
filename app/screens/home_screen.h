#pragma once

#include "core/dashboard.h"
#include "core/session.h"
#include "core/web_target.h"
#include "home/home_parts.h"
#include "velmora_ui_export.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class Accounts;
class LoadPages;
class ApiClient;
class RefreshList;

// What the header's gear and avatar open: the settings page over the root.
struct HomeSettingsRequest
{
    QJsonObject user;
    QString roleLabel;
    std::function<void()> onProfile;
    std::function<void()> onLogout;
};

// The first tab for every user: the dashboard from "me/home" as one scrolling list (header, live
// Arena rooms, the body of the user's profile), with pull-to-refresh.
class VELMORA_UI_EXPORT HomeScreen : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        ApiClient &api;
        Accounts &accounts;
        QString platformHost;
        // Pushes a platform page; completes when it has been closed.
        std::function<QCoro::Task<>(WebTarget, std::optional<qint64>, std::optional<QString>)>
            openWeb;
        // Pushes a team's page; completes when it has been closed.
        std::function<QCoro::Task<>(qint64 teamId, QString teamName)> openTeam;
        std::function<void(HomeSettingsRequest)> openSettings;
        // The device's local time; the system clock unless a test hands in its own.
        std::function<QDateTime()> now;
        // Who signed in, as stored at sign-in: the header of a home whose first load failed.
        std::function<QCoro::Task<SessionUser>()> storedUser;
    };

    // Given by the root screen.
    struct Actions
    {
        std::function<void()> onOpenNotifications;
        std::function<void()> onLogout;
        std::function<void(int)> onUnread;
    };

    HomeScreen(Services services, Actions actions, QWidget *parent = nullptr);

    // Fetches and applies the dashboard; completes when the answer has been applied.
    QCoro::Task<> load();

    bool isLoading() const { return m_loading; }
    const std::optional<Dashboard> &data() const { return m_data; }
    const std::optional<QString> &message() const { return m_message; }
    RefreshList *list() const { return m_list; }

    static QString bellTooltip(int unread);

    // The settings page for the user shown (the stored one while the dashboard is missing).
    void openSettings();

private:
    void redraw();
    void fillList();
    QCoro::Task<> readStoredUser();
    // The dashboard's user, or the one stored at sign-in while there is no dashboard.
    DashboardUser shownUser() const;
    QWidget *buildHeader(const DashboardUser &user, qint64 unreadNotifications);
    QWidget *buildLiveCard(const LiveRoom &room);
    // What the profile's body may do; safe to call after the screen went.
    HomeActions bodyActions();
    QCoro::Task<> team(qint64 teamId, QString teamName);
    QCoro::Task<> web(WebTarget target, std::optional<qint64> id = {},
                      std::optional<QString> title = {});

    Services m_services;
    Actions m_actions;
    bool m_loading = true;
    std::optional<Dashboard> m_data;
    std::optional<QString> m_message;
    std::optional<DashboardUser> m_storedUser;
    bool m_offline = false;
    LoadPages *m_pages = nullptr;
    RefreshList *m_list = nullptr;
};

} // namespace velmora
