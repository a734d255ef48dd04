#include "installer_launcher.h"

#include "url_launcher.h"

#include <QUrl>

#include <stdexcept>

namespace velmora {

namespace {

// Linux runs no Windows installer silently: the file goes to whatever the desktop opens it with.
class DesktopInstallerLauncher final : public InstallerLauncher
{
public:
    explicit DesktopInstallerLauncher(UrlLauncher &desktop)
        : m_desktop(desktop)
    {}

    QCoro::Task<Outcome> launch(QString installer) override
    {
        if (!co_await m_desktop.open(QUrl::fromLocalFile(installer)))
            throw std::runtime_error("the desktop has nothing to open the installer with");
        co_return Outcome::handedToDesktop;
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
