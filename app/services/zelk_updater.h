#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace velmora {

class AppVersion;

// The answer of an update check.
struct ZelkUpdateInfo
{
    bool available = false;
    bool force = false;
    std::optional<QString> latestVersionName;
    std::optional<QString> changelog; // may hold "**" emphasis marks
    std::optional<QString> downloadUrl;
    std::optional<qint64> fileSize;
    std::optional<QString> sha256;
    // The question could not be asked or the answer could not be read: "nothing newer" would be
    // a guess.
    bool failed = false;

    static ZelkUpdateInfo none() { return {}; }
    static ZelkUpdateInfo failure()
    {
        ZelkUpdateInfo info;
        info.failed = true;
        return info;
    }
};

// Asks the platform's web server whether a newer version of the program exists.
class ZelkUpdater : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        QString platformHost; // host, or host:port
        AppVersion *appVersion = nullptr;
    };

    static constexpr std::chrono::milliseconds kCheckTimeout = std::chrono::seconds(8);
    static inline const QString kCheckPath = QStringLiteral("/check-update.php");

    explicit ZelkUpdater(Services services, QObject *parent = nullptr);
    ~ZelkUpdater() override;

    // The comparable number of a version text: "2.1.3+45" gives 20103.
    static qint64 codeFrom(const QString &version);
    // Never throws: a check that could not be done gives the failure record.
    QCoro::Task<ZelkUpdateInfo> check();

    void setCheckTimeout(std::chrono::milliseconds timeout) { m_checkTimeout = timeout; }

private:
    Services m_services;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_checkTimeout = kCheckTimeout;
};

} // namespace velmora
