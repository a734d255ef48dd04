#pragma once

#include "platform/desktop_notifier.h"

#include <QStringList>

#include <optional>

namespace velmora {

// The desktop's notification server (org.freedesktop.Notifications on the session bus).
class FreedesktopNotifier final : public DesktopNotifier
{
public:
    QCoro::Task<bool> initialise() override;
    QCoro::Task<bool> show(Notification notification) override;
    QCoro::Task<bool> permitted() override;

private:
    // What the server supports; none when no server answers.
    static QCoro::Task<std::optional<QStringList>> capabilities();
};

} // namespace velmora
