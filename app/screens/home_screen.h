#pragma once

#include "core/web_target.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace velmora {

class Accounts;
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
class HomeScreen : public QWidget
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
        std::function<void(HomeSettingsRequest)> openSettings;
        // The device's local time; the system clock unless a test hands in its own.
        std::function<QDateTime()> now;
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
    const std::optional<QJsonObject> &data() const { return m_data; }
    const std::optional<QString> &message() const { return m_message; }
    RefreshList *list() const { return m_list; }

    static QString greeting(QTime time);
    static QString displayName(const QJsonObject &user);
    static QString roleLabel(const QJsonObject &user);
    static QString bellTooltip(int unread);
    // Columns of the action grid at an available width.
    static int gridColumns(int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    QWidget *buildErrorPanel();
    void fillList();
    QWidget *buildHeader(const QJsonObject &data);
    QWidget *buildLiveCard(const QJsonObject &room);
    void addPathfinderView(const QJsonObject &data);
    QWidget *buildSummaryCard(const QJsonObject &data);
    QWidget *buildChapterStrip(const QJsonArray &chapters);
    QWidget *buildQuizTiles(const QJsonObject &quiz);
    QWidget *buildMoreLinks();
    void openSettings();
    QCoro::Task<> web(WebTarget target, std::optional<qint64> id = {},
                      std::optional<QString> title = {});

    Services m_services;
    Actions m_actions;
    bool m_loading = true;
    std::optional<QJsonObject> m_data;
    std::optional<QString> m_message;
    bool m_paintPending = false;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_spinnerPage = nullptr;
    QWidget *m_errorPage = nullptr;
    RefreshList *m_list = nullptr;
};

// A grid of action cards: 3 columns above 600 logical pixels of width, else 2; cards 168 high,
// 12 apart both ways, in the order given.
class ActionGrid : public QWidget
{
    Q_OBJECT

public:
    explicit ActionGrid(const QList<QWidget *> &cards, QWidget *parent = nullptr);

    int columns() const { return HomeScreen::gridColumns(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr int kCardHeight = 168;
    static constexpr int kGap = 12;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> m_cards;
};

// One chapter of the child's strip; not tappable.
class ChapterChip : public QWidget
{
    Q_OBJECT

public:
    explicit ChapterChip(const QJsonObject &chapter, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    QString title() const { return m_title; }
    QString status() const { return m_status; }
    QSize sizeHint() const override { return {108, 74}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QString m_title;
    QString m_status;
    bool m_done = false;
};

} // namespace velmora
