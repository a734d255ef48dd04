/*
 * Provides the browser profile shared by the views and decides about certificates issued by a
 * development authority. init() has to run before the first profile() call, since the storage path
 * it picks determines whether a named profile on disk or the engine's default one is used. The
 * profile is then kept for later calls. Certificate decisions depend only on the authority read in
 * the constructor.
 */
#include "webview_env.h"

#include "core/private_folder.h"
#include "platform/known_folders.h"

#include <QDebug>
#include <QDir>
#include <QSslError>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace velmora {

WebViewEnv::WebViewEnv(KnownFolders &folders, const QString &developmentCaFile)
    : m_folders(folders)
{
    // Without a file the authority list stays empty, and acceptsCertificate() then refuses every
    // error.
    if (developmentCaFile.isEmpty())
        return;
    QFile file(developmentCaFile);
    if (file.open(QIODevice::ReadOnly))
        m_developmentAuthority = QSslCertificate::fromData(file.readAll());
    // Covers a file that cannot be opened as well as one that holds no certificate; neither stops
    // the program.
    if (m_developmentAuthority.isEmpty())
        qDebug().noquote() << "browser: no development authority in" << developmentCaFile;
}

WebViewEnv::~WebViewEnv()
{
    delete m_profile.data();
}

QCoro::Task<> WebViewEnv::init()
{
    // Once a folder has been chosen, further calls change nothing.
    if (!m_storagePath.isEmpty())
        co_return;
    // Best effort: without the folder the pages still open, signed in for as long as the
    // temporary folder lasts.
    try {
        const QString support = m_folders.applicationSupport();
        const QString path =
            support.isEmpty() ? QString() : QDir(support).filePath(QStringLiteral("WebView2"));
        if (!path.isEmpty() && QDir().mkpath(path)) {
            m_storagePath = path;
            co_return;
        }
        const QString missing = path.isEmpty() ? QStringLiteral("no application support folder")
                                               : QStringLiteral("cannot create ") + path;
        // Second choice when the support folder is unknown or cannot be created. An empty result
        // leaves m_storagePath empty, which sends profile() to the default profile.
        m_storagePath = temporaryStorage();
        if (m_storagePath.isEmpty())
            qWarning().noquote() << "browser:" << missing
                                 << "nor a temporary folder; cookies last until the program ends";
        else
            qWarning().noquote() << "browser:" << missing << "- the browser's data is in"
                                 << m_storagePath;
    } catch (...) {
        qWarning() << "browser: environment not prepared, pages use the default profile";
    }
}

QString WebViewEnv::temporaryStorage() const
{
    const QString temporary = m_folders.temporary();
    if (temporary.isEmpty())
        return {};
    return privateFolder(temporary, QStringLiteral("velmora-browser"));
}

QWebEngineProfile *WebViewEnv::profile()
{
    if (m_profile)
        return m_profile;
    QWebEngineProfile *profile = nullptr;
    if (m_storagePath.isEmpty()) {
        profile = QWebEngineProfile::defaultProfile();
    } else {
        // A profile with a name can keep its data on disk. Forcing persistent cookies also stores
        // session cookies, which would otherwise be lost when the program ends.
        profile = new QWebEngineProfile(QStringLiteral("velmora"));
        profile->setPersistentStoragePath(m_storagePath);
        profile->setCachePath(QDir(m_storagePath).filePath(QStringLiteral("cache")));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    }
    // The site recognises the application by this suffix; the engine's own agent stays in front.
    const QString suffix = QLatin1String(kUserAgentSuffix);
    // The check keeps the suffix from being added twice to a profile that already carries it.
    if (!profile->httpUserAgent().endsWith(suffix))
        profile->setHttpUserAgent(profile->httpUserAgent() + QLatin1Char(' ') + suffix);
    m_profile = profile;
    return profile;
}

// Makes an exception only for an unknown issuer; an expired certificate or a wrong host name, for
// example, is refused straight away.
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
    // If the server sends only its own certificate, the chain becomes that certificate followed by
    // the authority. A chain already ending in the authority stays as it is.
    if (chain.last() != authority)
        chain.append(authority);
    // A chain of the authority alone has nothing below it and is refused. Otherwise the
    // certificate just before the end must name the authority as its issuer.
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
