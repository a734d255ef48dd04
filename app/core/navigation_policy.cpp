#include "navigation_policy.h"

namespace velmora {

NavigationPolicy::NavigationPolicy(const QString &platformHost)
{
    QUrl url;
    url.setAuthority(platformHost);
    m_hostName = url.host().toLower();
}

bool NavigationPolicy::isPlatformHost(const QString &host) const
{
    if (m_hostName.isEmpty())
        return false;
    const QString name = host.toLower();
    return name == m_hostName || name.endsWith(QLatin1Char('.') + m_hostName);
}

bool NavigationPolicy::isPlatform(const QUrl &url) const
{
    return isPlatformHost(url.host());
}

bool NavigationPolicy::isTrustedOrigin(const QUrl &origin) const
{
    return origin.scheme() == QLatin1String("https") && isPlatform(origin);
}

NavigationAction NavigationPolicy::decide(const QUrl &url,
                                          const std::optional<QDateTime> &lastRelogin,
                                          const QDateTime &now) const
{
    if (url.isEmpty())
        return NavigationAction::allow;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
        scheme == QLatin1String("blob") || scheme == QLatin1String("javascript"))
        return NavigationAction::allow;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (!isPlatform(url))
            return NavigationAction::handOff;
        const QString path = url.path().toLower();
        if (path == QLatin1String("/logout.php"))
            return NavigationAction::logout;
        if (path.endsWith(QLatin1String("/login.php"))) {
            if (lastRelogin && lastRelogin->secsTo(now) <= kReloginQuietSeconds)
                return NavigationAction::allow;
            return NavigationAction::relogin;
        }
        return NavigationAction::allow;
    }
    // A page must never reach the user's files through the system.
    if (scheme == QLatin1String("file"))
        return NavigationAction::refuse;
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel") ||
        scheme == QLatin1String("sms"))
        return NavigationAction::handOff;
    return NavigationAction::confirmHandOff;
}

} // namespace velmora
