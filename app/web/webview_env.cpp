#include "webview_env.h"

#include "platform/known_folders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSslError>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace velmora {

WebViewEnv::WebViewEnv(KnownFolders &folders, const QString &developmentCaFile)
    : m_folders(folders)
{
    if (developmentCaFile.isEmpty())
        return;
    QFile file(developmentCaFile);
    if (file.open(QIODevice::ReadOnly))
        m_developmentAuthority = QSslCertificate::fromData(file.readAll());
    if (m_developmentAuthority.isEmpty())
        qDebug().noquote() << "browser: no development authority in" << developmentCaFile;
}

WebViewEnv::~WebViewEnv()
{
    delete m_profile.data();
}

QCoro::Task<> WebViewEnv::init()
{
    if (!m_storagePath.isEmpty())
        co_return;
    // Best effort: without the folder the pages still open, in the engine's default profile.
    try {
        const QString support = m_folders.applicationSupport();
        if (support.isEmpty()) {
            qDebug() << "browser: no application support folder, pages use the default profile";
            co_return;
        }
        const QString path = QDir(support).filePath(QStringLiteral("WebView2"));
        if (!QDir().mkpath(path)) {
            qDebug().noquote() << "browser: cannot create" << path
                               << "- pages use the default profile";
            co_return;
        }
        m_storagePath = path;
    } catch (...) {
        qDebug() << "browser: environment not prepared, pages use the default profile";
    }
}

QWebEngineProfile *WebViewEnv::profile()
{
    if (m_profile)
        return m_profile;
    QWebEngineProfile *profile = nullptr;
    if (m_storagePath.isEmpty()) {
        profile = QWebEngineProfile::defaultProfile();
    } else {
        profile = new QWebEngineProfile(QStringLiteral("velmora"));
        profile->setPersistentStoragePath(m_storagePath);
        profile->setCachePath(QDir(m_storagePath).filePath(QStringLiteral("cache")));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    }
    // The site recognises the application by this suffix; the engine's own agent stays in front.
    const QString suffix = QLatin1String(kUserAgentSuffix);
    if (!profile->httpUserAgent().endsWith(suffix))
        profile->setHttpUserAgent(profile->httpUserAgent() + QLatin1Char(' ') + suffix);
    m_profile = profile;
    return profile;
}

bool WebViewEnv::acceptsCertificate(const QWebEngineCertificateError &error) const
{
    if (m_developmentAuthority.isEmpty() ||
        error.type() != QWebEngineCertificateError::CertificateAuthorityInvalid)
        return false;
    QList<QSslCertificate> chain = error.certificateChain();
    if (chain.isEmpty())
        return false;
    // The engine reports the chain the server sent, which may stop below the authority.
    const QSslCertificate &authority = m_developmentAuthority.first();
    if (chain.last() != authority)
        chain.append(authority);
    if (chain.size() < 2 ||
        chain.at(chain.size() - 2).issuerDisplayName() != authority.subjectDisplayName())
        return false;
    // The engine has matched the host name already (a mismatch is an error of its own type);
    // the signatures must hold up against the authority itself.
    const QList<QSslError> errors = QSslCertificate::verify(chain);
    if (!errors.isEmpty())
        qDebug().noquote() << "browser: certificate refused for" << error.url().host() << ":"
                           << errors.first().errorString();
    return errors.isEmpty();
}

} // namespace velmora
