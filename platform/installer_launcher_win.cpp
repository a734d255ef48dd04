/*
 * Starts the installer file directly and reports that the program must end, so the desktop
 * launcher given to the factory goes unused.
 */
#include "installer_launcher.h"

#include "platform/win/installer_launch.h"

#include <QDir>

#include <stdexcept>

namespace velmora {

namespace {

// The installer itself, silently; it replaces the program and starts it again.
class SilentInstallerLauncher final : public InstallerLauncher
{
public:
    bool replacesProgram() const override { return true; }

    QCoro::Task<Outcome> launch(QString installer) override
    {
        const QString path = QDir::toNativeSeparators(installer);
        std::wstring error;
        // The exception is thrown inside the coroutine, so the caller receives it on awaiting the
        // task, with the path and the error text in its message.
        if (!win::startInstaller(path.toStdWString(), &error))
            throw std::runtime_error("cannot start the installer " + path.toStdString() + ": " +
                                     QString::fromStdWString(error).toStdString());
        co_return Outcome::programMustEnd;
    }
};

} // namespace

std::unique_ptr<InstallerLauncher> makeInstallerLauncher(UrlLauncher &)
{
    return std::make_unique<SilentInstallerLauncher>();
}

} // namespace velmora
