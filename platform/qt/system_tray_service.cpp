#include "system_tray_service.h"

#include <QIcon>
#include <QImageReader>
#include <QMenu>

namespace velmora {

SystemTrayService::SystemTrayService(QObject *parent)
    : TrayService(parent)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    emit leftClicked();
                else if (reason == QSystemTrayIcon::Context)
                    emit rightClicked();
            });
}

SystemTrayService::~SystemTrayService() = default;

bool SystemTrayService::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool SystemTrayService::setIcon(const QString &path)
{
    // QIcon accepts any path and only fails when painting; the reader tells now.
    if (!QImageReader(path).canRead())
        return false;
    m_icon.setIcon(QIcon(path));
    // Shown even without a tray host: Qt puts the icon in when a panel starts later.
    m_icon.show();
    return isAvailable();
}

bool SystemTrayService::setToolTip(const QString &text)
{
    m_icon.setToolTip(text);
    return true;
}

bool SystemTrayService::setMenu(const QList<MenuEntry> &entries)
{
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("tray_menu"));
    for (const MenuEntry &entry : entries) {
        if (entry.key.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(entry.label);
        action->setObjectName(QStringLiteral("tray_") + entry.key);
        connect(action, &QAction::triggered, this,
                [this, key = entry.key] { emit menuEntryChosen(key); });
    }
    m_icon.setContextMenu(menu.get());
    // The old menu may be the one whose entry is being handled right now.
    if (m_menu)
        m_menu.release()->deleteLater();
    m_menu = std::move(menu);
    return true;
}

bool SystemTrayService::isShown() const
{
    return m_icon.isVisible();
}

void SystemTrayService::remove()
{
    m_icon.hide();
}

bool SystemTrayService::showMessage(const QString &title, const QString &body)
{
    if (!m_icon.isVisible() || !isAvailable())
        return false;
    m_icon.showMessage(title, body, QSystemTrayIcon::Information);
    return true;
}

} // namespace velmora
