#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace velmora {

class UrlLauncher;

// Starts a downloaded, already verified installer of a newer version.
class InstallerLauncher
{
public:
    enum class Outcome
    {
        // The installer runs silently and replaces the program, which must now end.
        programMustEnd,
        // The desktop opened the file with its own handler; the program keeps running.
        handedToDesktop,
        // The desktop has nothing to open the file with; it stays where it is.
        desktopHasNoHandler,
        // A Windows installer, which this system cannot run; it was not handed on.
        notForThisSystem,
    };

    virtual ~InstallerLauncher() = default;
    // Whether a started installer replaces the running program; only then can an update be
    // mandatory.
    virtual bool replacesProgram() const = 0;
    // Completes once the installer has started; throws std::runtime_error, worded for the log,
    // when it could not be started.
    virtual QCoro::Task<Outcome> launch(QString installer) = 0;
};

// Windows: the installer itself with its silent switches. Elsewhere: `desktop` opens the file,
// and must outlive the launcher.
std::unique_ptr<InstallerLauncher> makeInstallerLauncher(UrlLauncher &desktop);

} // namespace velmora
