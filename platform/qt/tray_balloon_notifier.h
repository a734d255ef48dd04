#pragma once

#include "platform/desktop_notifier.h"

namespace velmora {

class TrayService;

// Notifications as balloons from the tray icon: what Windows shows for a program without a
// registered notification identity.
class TrayBalloonNotifier final : public DesktopNotifier
{
public:
    explicit TrayBalloonNotifier(TrayService &tray);

    QCoro::Task<bool> initialise() override;
    QCoro::Task<bool> show(Notification notification) override;
    QCoro::Task<bool> permitted() override;

private:
    TrayService &m_tray;
};

} // namespace velmora
