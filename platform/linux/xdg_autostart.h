#pragma once

#include "platform/autostart.h"

namespace velmora {

// The XDG autostart entry `<config>/autostart/<name>.desktop` that session managers start at
// sign-in. The desktops' start-up settings switch an entry off by adding Hidden=true to it.
class XdgAutostart final : public Autostart
{
public:
    // The XDG config folder; empty means the user's own ($XDG_CONFIG_HOME, else ~/.config).
    explicit XdgAutostart(QString configFolder = {});

    void configure(const QString &name, const QString &executablePath,
                   const QStringList &arguments) override;
    bool isActive() const override;
    bool enable() override;
    bool disable() override;

    // Empty until configured.
    QString entryPath() const;
    // The Exec value that starts exactly `program` with `arguments`: the launcher must hand the
    // program these words whatever characters they hold, never a word more or less.
    static QString execValue(const QString &program, const QStringList &arguments);

private:
    QString m_configFolder;
    QString m_name;
    QString m_exec;
};

} // namespace velmora
