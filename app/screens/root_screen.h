#pragma once

#include "core/role_helper.h"
#include "core/web_target.h"
#include "velmora_ui_export.h"

#include "kit/screen_stack.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QBoxLayout;
class QStackedWidget;

namespace velmora {

class ApiClient;
class IntroDone;
class NavigationBar;
class Session;

// The page of a web tab and its way back through the page's own history.
struct RootWebTab
{
    QWidget *page = nullptr;
    // True when the page went back one step; false when it has nowhere to go.
    std::function<QCoro::Task<bool>()> goBackInPage;
};

// What a tab's page may ask of the root screen.
struct RootPageActions
{
    std::function<void()> openNotifications;
    std::function<void()> logout;
    std::function<void(int)> setUnread;
};

// A native tab's page and how to refresh it when its tab is chosen again.
struct RootPage
{
    QWidget *page = nullptr;
    std::function<void()> reload;
    // Opens the settings from this page (home); empty where the page has no way there.
    std::function<void()> openSettings;
};

// The signed-in shell: the tabs of the user's role at the bottom, the chosen tab's page above; on
// a wide window the tabs stand as a rail on the left. Ctrl+1… choose a tab, Ctrl+, opens the
// settings.
class VELMORA_UI_EXPORT RootScreen : public QWidget, public BackHandler
{
    Q_OBJECT

public:
    using Schedule =
        std::function<void(std::chrono::milliseconds, QObject *context, std::function<void()>)>;

    struct Services
    {
        Session &session;
        ApiClient &api;
        // The quiz and Arena pages; `onLogout` runs when the page tries to sign out.
        std::function<RootWebTab(WebTarget, std::function<void()> onLogout)> makeWebTab;
        // The home, team and notifications pages; a null page stands for one not built yet.
        // Home and notifications are reloaded each time their tab is chosen.
        std::function<RootPage(RootTab, RootPageActions)> makePage;
        // Deletes every cookie of the browser profile; failures are ignored.
        std::function<void()> deleteCookies;
        // Replaces the whole stack with the login screen.
        // The notice is empty unless the sign-out has something to tell.
        std::function<void(const QString &notice)> showLogin;
        // The update check, run with the screen as context.
        std::function<void(QWidget *)> checkForUpdate;
        // The process-wide intro flag unless a test hands in its own.
        IntroDone *introDone = nullptr;
        // A single-shot timer tied to `context`; QTimer unless a test hands in its own.
        Schedule schedule;
    };

    static constexpr std::chrono::milliseconds kUpdateDelay{2000};
    // From this width the tabs stand as a rail on the left instead of a bar at the bottom.
    static constexpr int kRailFrom = 1000;

    explicit RootScreen(Services services, QWidget *parent = nullptr);

    std::optional<AppProfile> profile() const { return m_profile; }
    QList<RootTab> tabs() const;
    int currentIndex() const { return m_current; }
    RootTab currentTab() const;
    int unreadCount() const { return m_unread; }
    NavigationBar *navigationBar() const { return m_bar; }
    // Null while the tab has not been visited.
    QWidget *page(RootTab tab) const { return m_pages.value(tab); }

    void select(int index);
    void setUnread(int count);
    // Signs out after asking.
    QCoro::Task<> logout();

    bool handleBack() override;
    // The settings, through the home page (built first if need be).
    void openSettings();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBar();
    void keepTabsLastForTheKeyboard();
    QCoro::Task<> readProfile();
    QCoro::Task<> backInTab(RootTab tab);
    void rebuild();
    void scheduleUpdateCheck();
    QWidget *buildPage(RootTab tab);
    int indexOf(RootTab tab) const;

    Services m_services;
    std::optional<AppProfile> m_profile;
    int m_current = 0;
    int m_unread = 0;
    QSet<RootTab> m_visited{RootTab::home};
    QHash<RootTab, QWidget *> m_pages;
    QHash<RootTab, std::function<QCoro::Task<bool>()>> m_webBack;
    QHash<RootTab, std::function<void()>> m_reloads;
    std::function<void()> m_openSettings;
    QBoxLayout *m_layout = nullptr;
    QStackedWidget *m_body = nullptr;
    NavigationBar *m_bar = nullptr;
};

} // namespace velmora
