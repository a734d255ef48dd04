/*
 * Prepares the storage folder at startup and builds the browser profile later, on request. `init`
 * has to finish before the first `profile` call, since the stored path is all that passes between
 * them and an empty path selects the engine's default profile.
 */
#include "webview_env.h"

#include "known_folders.h"

#include <QDebug>
#include <QDir>
#include <QWebEngineProfile>

namespace velmora {

WebViewEnv::WebViewEnv(KnownFolders &folders)
    : m_folders(folders)
{}

WebViewEnv::~WebViewEnv()
{
    // The profile has no parent, so it is freed here. The default profile is never stored in this
    // pointer and so is left alone.
    delete m_profile.data();
}

QCoro::Task<> WebViewEnv::init()
{
    const QString support = m_folders.applicationSupport();
    if (support.isEmpty()) {
        qDebug() << "browser: no application support folder, pages use the default profile";
        co_return;
    }
    const QString path = QDir(support).filePath(QStringLiteral("WebView2"));
    if (!QDir().mkpath(path)) {
        qDebug().noquote() << "browser: cannot create" << path << "- pages use the default profile";
        co_return;
    }
    m_storagePath = path;
}

QWebEngineProfile *WebViewEnv::profile()
{
    if (m_profile)
        return m_profile;
    if (m_storagePath.isEmpty())
        return QWebEngineProfile::defaultProfile();
    auto *profile = new QWebEngineProfile(QStringLiteral("velmora"));
    profile->setPersistentStoragePath(m_storagePath);
    profile->setCachePath(QDir(m_storagePath).filePath(QStringLiteral("cache")));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    // Appended to the engine's own agent text, so sites still recognise the browser.
    profile->setHttpUserAgent(profile->httpUserAgent() + QLatin1Char(' ') +
                              QLatin1String(kUserAgentSuffix));
    m_profile = profile;
    return profile;
}

} // namespace velmora
