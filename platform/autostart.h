#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// The entry that starts the program when the user signs in to the OS. Windows keeps it in the
// Run key with its StartupApproved record; Linux in an XDG autostart file.
class Autostart
{
public:
    virtual ~Autostart() = default;

    virtual void configure(const QString &name, const QString &executablePath,
                           const QStringList &arguments) = 0;
    // The entry starts exactly the configured command and the user has not switched it off.
    virtual bool isActive() const = 0;
    // Writes the entry (also clearing the user's switch-off); false on failure.
    virtual bool enable() = 0;
    // Removes the entry; true also when there was nothing to remove.
    virtual bool disable() = 0;
};

} // namespace velmora
