#pragma once

#include "platform/tray_service.h"

#include <QSystemTrayIcon>

#include <memory>

class QMenu;

namespace velmora {

// QSystemTrayIcon: the notification area on Windows; StatusNotifierItem or an XEmbed tray on
// Linux. The menu is named "tray_menu" and each entry "tray_<key>", so tests and the automation
// trace can find them.
class SystemTrayService final : public TrayService
{
    Q_OBJECT

public:
    explicit SystemTrayService(QObject *parent = nullptr);
    ~SystemTrayService() override;

    bool isAvailable() const override;
    bool setIcon(const QString &path) override;
    bool setToolTip(const QString &text) override;
    bool setMenu(const QList<MenuEntry> &entries) override;
    bool isShown() const override;
    void remove() override;
    bool showMessage(const QString &title, const QString &body) override;

private:
    // Declared before the icon, so the icon goes first and never points at a deleted menu.
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon m_icon;
};

} // namespace velmora
