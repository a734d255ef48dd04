#pragma once

#include "platform/autostart.h"
#include "platform/win/autostart.h"

namespace velmora {

// Windows: the Run value with its StartupApproved record, through the Win32 module.
class RegistryAutostart final : public Autostart
{
public:
    void configure(const QString &name, const QString &executablePath,
                   const QStringList &arguments) override;
    bool isActive() const override { return m_entry.isActive(); }
    bool enable() override { return m_entry.enable(); }
    bool disable() override { return m_entry.disable(); }

private:
    win::Autostart m_entry;
};

} // namespace velmora
