#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace velmora {

// What a web view does with a navigation it is asked about.
enum class NavigationAction
{
    allow,
    // Cancel here; the address goes to the system at once (another host's web page, mail,
    // telephone, text message).
    handOff,
    // Cancel here; the address goes to the system only after the user agrees.
    confirmHandOff,
    // Cancel; never leaves the view nor reaches the system.
    refuse,
    // Cancel; the page wanted the site's logout page.
    logout,
    // Cancel; the site wants a sign-in, so fetch a fresh signed-in address.
    relogin,
};

// The rules that keep the platform inside the view and everything else outside it.
class NavigationPolicy
{
public:
    static constexpr qint64 kReloginQuietSeconds = 60;

    // `platformHost` may carry a port ("127.0.0.1:8443"): only its host name counts.
    explicit NavigationPolicy(const QString &platformHost);

    QString hostName() const { return m_hostName; }

    // The platform host itself or any subdomain of it; a host that merely ends with the same
    // letters is foreign.
    bool isPlatform(const QUrl &url) const;
    bool isPlatformHost(const QString &host) const;
    // Platform pages over a secure connection: what may use the camera and the named handlers.
    bool isTrustedOrigin(const QUrl &origin) const;

    // `lastRelogin` is when this view last fetched a fresh address on its own.
    NavigationAction decide(const QUrl &url, const std::optional<QDateTime> &lastRelogin,
                            const QDateTime &now) const;

private:
    QString m_hostName;
};

} // namespace velmora
