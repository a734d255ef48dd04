#pragma once

#include "core/notifications.h"
#include "core/web_target.h"
#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace velmora {

class ApiClient;
class LoadPages;
class RefreshList;

// The last tab for every user: the latest notifications from the platform, each opening its
// page or, when it points nowhere the program knows, a sheet with its whole text. Keeps the root
// screen's badge on the unread count.
class VELMORA_UI_EXPORT NotificationsScreen : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        ApiClient &api;
        // Pushes a platform page; completes when it has been closed.
        std::function<QCoro::Task<>(WebTarget, std::optional<qint64>)> openWeb;
        // The device's local time; the system clock unless a test hands in its own.
        std::function<QDateTime()> now;
    };

    NotificationsScreen(Services services, std::function<void(int)> onUnread,
                        QWidget *parent = nullptr);

    // Fetches the list; completes when the answer has been applied.
    QCoro::Task<> load(bool markAll = false, std::optional<qint64> readId = std::nullopt);

    const NotificationsState &state() const { return m_state; }
    RefreshList *list() const { return m_list; }

private:
    void redraw();
    void fillList();
    QWidget *buildCard(const Notification &notification);
    void open(const Notification &notification);
    QCoro::Task<> openPage(WebTarget target, std::optional<qint64> id);
    QCoro::Task<> showDetails(Notification notification);

    Services m_services;
    std::function<void(int)> m_onUnread;
    NotificationsState m_state;
    QPushButton *m_markAll = nullptr;
    LoadPages *m_pages = nullptr;
    RefreshList *m_list = nullptr;
};

} // namespace velmora
