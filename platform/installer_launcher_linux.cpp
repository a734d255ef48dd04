#include "installer_launcher.h"

#include "url_launcher.h"

#include <QUrl>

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
