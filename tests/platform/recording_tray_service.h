#pragma once

#include "platform/tray_service.h"

#include <QStringList>

namespace velmora::test {

// Records what is asked of the tray, as a tray host with or without room for the icon would answer.
class RecordingTrayService final : public TrayService
{
public:
    bool available = true;
    bool shown = false;
    QList<QStringList> messages;

    bool isAvailable() const override { return available; }
    bool setIcon(const QString &) override
    {
        shown = true;
        return available;
    }
    bool setToolTip(const QString &) override { return true; }
    bool setMenu(const QList<MenuEntry> &) override { return true; }
    bool isShown() const override { return shown; }
    void remove() override { shown = false; }
    bool showMessage(const QString &title, const QString &body) override
    {
        if (!shown || !available)
            return false;
        messages.append({title, body});
        return true;
    }
};

} // namespace velmora::test
