#include "installer_launcher.h"

#include "url_launcher.h"

#include <QFile>
#include <QUrl>

namespace velmora {

namespace {

// By its name, or by the "MZ" every Windows program starts with: the desktop would offer to run
// one through Wine.
bool isWindowsInstaller(const QString &path)
{
    if (path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ||
        path.endsWith(QLatin1String(".msi"), Qt::CaseInsensitive))
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "MZ";
}

// Linux runs no Windows installer silently: the file goes to whatever the desktop opens it with.
class DesktopInstallerLauncher final : public InstallerLauncher
{
public:
    explicit DesktopInstallerLauncher(UrlLauncher &desktop)
        : m_desktop(desktop)
    {}

    bool replacesProgram() const override { return false; }

    QCoro::Task<Outcome> launch(QString installer) override
    {
        if (isWindowsInstaller(installer))
            co_return Outcome::notForThisSystem;
        // Named, not a temporary of the awaited call, which may throw.
        const QUrl address = QUrl::fromLocalFile(installer);
        const bool opened = co_await m_desktop.open(address);
        co_return opened ? Outcome::handedToDesktop : Outcome::desktopHasNoHandler;
    }

private:
    UrlLauncher &m_desktop;
};

} // namespace

std::unique_ptr<InstallerLauncher> makeInstallerLauncher(UrlLauncher &desktop)
{
    return std::make_unique<DesktopInstallerLauncher>(desktop);
}

} // namespace velmora
