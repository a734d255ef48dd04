#pragma once

#include "core/startup.h"

#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

class QWebEngineCertificateError;
class QWebEngineProfile;

namespace velmora {

class KnownFolders;

// The one browser profile shared by every embedded page, kept in the application support
// folder so cookies and storage survive views and runs; when that folder cannot be made, in a
// folder of this user's under the temporary folder. The profile itself is made on first use:
// creating it starts the browser engine, which must stay off the path to the first frame.
class WebViewEnv final : public BrowserEnvironment
{
public:
    static constexpr auto kUserAgentSuffix = "VelmoraApp/2.0 VelmoraWindows";

    // `developmentCaFile` is the development authority the client was told to trust (empty: none).
    explicit WebViewEnv(KnownFolders &folders, const QString &developmentCaFile = {});
    ~WebViewEnv() override;

    QCoro::Task<> init() override;

    QString storagePath() const { return m_storagePath; }
    // The shared profile, or the engine's default (off the record) profile when no folder for
    // it could be made.
    QWebEngineProfile *profile();

    // Pages never accept a certificate error, with one exception for development: a chain that
    // the configured development authority signed.
    bool acceptsCertificate(const QWebEngineCertificateError &error) const;

private:
    // This user's folder under the temporary folder; empty when it cannot be made or is not ours.
    QString temporaryStorage() const;

    KnownFolders &m_folders;
    QString m_storagePath;
    QList<QSslCertificate> m_developmentAuthority;
    QPointer<QWebEngineProfile> m_profile;
};

} // namespace velmora
