#pragma once

#include "velmora_platform_export.h"

#include <QList>
#include <QObject>
#include <QString>

namespace velmora {

// The icon next to the clock with its context menu. The host owns the real one; the application
// drives it through this interface.
class VELMORA_PLATFORM_EXPORT TrayService : public QObject
{
    Q_OBJECT

public:
    // One menu entry; an empty key is a separator.
    struct MenuEntry
    {
        QString key;
        QString label;
    };

    using QObject::QObject;
    ~TrayService() override = default;

    // Whether the desktop has a tray host right now. Asked at each use: a panel can restart.
    virtual bool isAvailable() const = 0;
    // Loads the icon from a file and shows it; false when the file cannot be read or no tray
    // host takes it.
    virtual bool setIcon(const QString &path) = 0;
    virtual bool setToolTip(const QString &text) = 0;
    // Replaces the context menu; a right click opens it.
    virtual bool setMenu(const QList<MenuEntry> &entries) = 0;
    // True while an icon is set and not removed.
    virtual bool isShown() const = 0;
    virtual void remove() = 0;
    // A balloon message from the icon; false when there is no icon or no tray host.
    virtual bool showMessage(const QString &title, const QString &body) = 0;

signals:
    void leftClicked();
    void rightClicked();
    void menuEntryChosen(const QString &key);
};

} // namespace velmora
