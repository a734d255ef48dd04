// Where a page may go: the address text a page asks for, read as the view reads it. Local files
// never open, and another host's web page never stays in the view.
#include "fuzz_check.h"

#include "core/navigation_policy.h"

#include <QDateTime>
#include <QUrl>

using namespace velmora;

namespace {

const QString kHost = QStringLiteral("platforma.velmora.ro");

// The host as the network would look it up (its ASCII form), judged apart from the policy.
bool platformHost(const QUrl &url)
{
    const QString ascii = QString::fromLatin1(QUrl::toAce(url.host())).toLower();
    return ascii == kHost || ascii.endsWith(u'.' + kHost);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const NavigationPolicy policy(kHost);
    static const QDateTime now(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
    const QUrl url(QString::fromUtf8(fuzz::bytes(data, size)));
    const QString detail = url.toString(QUrl::FullyEncoded);
    const QString scheme = url.scheme().toLower();

    const bool platform = policy.isPlatform(url);
    FUZZ_CHECK(platform == platformHost(url), detail + u' ' + url.host());

    // Just after a fetch of its own, long after it, and never.
    const std::optional<QDateTime> relogins[] = {now.addSecs(-1), now.addSecs(-3600), std::nullopt};
    for (const std::optional<QDateTime> &lastRelogin : relogins) {
        const NavigationAction action = policy.decide(url, lastRelogin, now);
        if (scheme == QLatin1String("file") || url.isLocalFile())
            FUZZ_CHECK(action == NavigationAction::refuse, detail);
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            if (!platform)
                FUZZ_CHECK(action == NavigationAction::handOff, detail);
            // The view keeps only what the same rule, read again from the address it loads,
            // still calls the platform. (The engine only asks about addresses it could read.)
            if (action == NavigationAction::allow && url.isValid())
                FUZZ_CHECK(policy.isPlatform(QUrl(detail, QUrl::StrictMode)), detail);
        }
        if (action == NavigationAction::logout || action == NavigationAction::relogin)
            FUZZ_CHECK(platform, detail);
    }
    return 0;
}
