#pragma once

#include "startup.h"

#include <QPointer>
#include <QString>

class QWebEngineProfile;

namespace velmora {

class KnownFolders;

// The one browser profile shared by every embedded page, kept in the application support
// folder so cookies and storage survive views and runs. The profile itself is made on first use:
// creating it starts the browser engine, which must stay off the path to the first frame.
class WebViewEnv final : public BrowserEnvironment
{
public:
    static constexpr auto kUserAgentSuffix = "VelmoraApp/2.0 VelmoraWindows";

    explicit WebViewEnv(KnownFolders &folders);
    ~WebViewEnv() override;

    QCoro::Task<> init() override;

    QString storagePath() const { return m_storagePath; }
    // The shared profile, or the engine's default profile when the shared one cannot be made.
    QWebEngineProfile *profile();

private:
    KnownFolders &m_folders;
    QString m_storagePath;
    QPointer<QWebEngineProfile> m_profile;
};

} // namespace velmora
