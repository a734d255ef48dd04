#pragma once

#include "platform/installer_launcher.h"
#include "velmora_core_export.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace velmora {

class AppVersion;
class KnownFolders;
struct DownloadRun;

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

    // The check's answer as the server sent it; throws std::runtime_error when it is unusable.
    static ZelkUpdateInfo fromAnswer(const QByteArray &body);
    static ZelkUpdateInfo none() { return {}; }
    static ZelkUpdateInfo failure()
    {
        ZelkUpdateInfo info;
        info.failed = true;
        return info;
    }
};

// Asks the platform's web server whether a newer version of the program exists, and downloads
// and verifies its installer.
class VELMORA_CORE_EXPORT ZelkUpdater : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        QString platformHost; // host, or host:port
        AppVersion *appVersion = nullptr;
        KnownFolders *knownFolders = nullptr;
        InstallerLauncher *installerLauncher = nullptr;
        // Ends the process at once with exit code 0, for the installer to replace the program;
        // without it nothing is installed.
        std::function<void()> endProgram;
    };

    // An installer whose digest matched the check's: the only thing `install` starts.
    class VerifiedInstaller
    {
    public:
        // None: what a task holds before its result; `install` refuses it.
        VerifiedInstaller() = default;
        QString path() const { return m_path; }

    private:
        friend class ZelkUpdater;
        explicit VerifiedInstaller(QString path)
            : m_path(std::move(path))
        {}
        QString m_path;
    };

    // Ends a download at once, without retry; `what()` is worded for the user.
    class PermanentError : public std::runtime_error
    {
    public:
        explicit PermanentError(const QString &message);
        QString message() const { return QString::fromUtf8(what()); }
    };

    using Progress = std::function<void(double share)>;
    using Status = std::function<void(const QString &text)>;
    using Wait = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    static constexpr std::chrono::milliseconds kCheckTimeout = std::chrono::seconds(8);
    static constexpr std::chrono::milliseconds kHeadTimeout = std::chrono::seconds(25);
    static constexpr std::chrono::milliseconds kChunkTimeout = std::chrono::seconds(30);
    // Fruitless attempts in a row after the first, before the download gives up.
    static constexpr int kMaxRetries = 6;
    // Between the installer's start and the end of the program.
    static constexpr std::chrono::milliseconds kInstallGrace{600};
    static inline const QString kCheckPath = QStringLiteral("/check-update.php");
    static inline const QString kFolderName = QStringLiteral("zelk_update");
    static inline const QString kRetryStatus =
        QStringLiteral("Conexiunea s-a întrerupt — reiau de unde a rămas…");
    static inline const QString kTooManyInterruptions =
        QStringLiteral("Conexiunea s-a întrerupt de mai multe ori. Verifică internetul și apasă "
                       "„Încearcă din nou” — descărcarea continuă de unde a rămas.");
    static inline const QString kDigestMismatch =
        QStringLiteral("Fișierul descărcat nu corespunde (amprentă diferită). Încearcă din nou.");
    static inline const QString kDiskFull =
        QStringLiteral("Nu mai e loc pe disc pentru actualizare. Fă loc și apasă „Încearcă din "
                       "nou” — descărcarea începe de la capăt.");
    static inline const QString kFileError =
        QStringLiteral("Actualizarea nu a putut fi scrisă pe disc. Încearcă din nou.");
    static inline const QString kAlreadyDownloading =
        QStringLiteral("Actualizarea se descarcă deja. Încearcă din nou peste câteva minute.");

    explicit ZelkUpdater(Services services, QObject *parent = nullptr);
    ~ZelkUpdater() override;

    // The comparable number of a version text: "2.1.3+45" gives 20103.
    static qint64 codeFrom(const QString &version);
    // Never throws: a check that could not be done gives the failure record.
    QCoro::Task<ZelkUpdateInfo> check();

    // The folder installers are downloaded into, made when missing; throws when it cannot be.
    QString dir() const;
    // Deletes the finished installers of earlier updates and spares partial downloads. Silent.
    void cleanup() const;

    // Where `download` keeps the installer of `info`, and the partial file it grows. A valid
    // digest is part of the partial file's name, so that only bytes of the same installer are
    // ever resumed, across restarts too.
    QString installerFile(const ZelkUpdateInfo &info) const;
    QString partialFile(const ZelkUpdateInfo &info) const;

    // Downloads the installer of `info`, resuming its partial file, and gives it once its digest
    // matches the check's. `onProgress` gets the received share, below 1 until the file
    // is verified and then 1; `onStatus` the text to show while a failed attempt is retried.
    // Fails with `PermanentError` (shown as it is) or another exception (a generic text). A new
    // download cancels the one under way.
    QCoro::Task<VerifiedInstaller> download(ZelkUpdateInfo info, Progress onProgress,
                                            Status onStatus);
    // Ends the download under way at its next step, without touching its file again; it then
    // fails with an ordinary exception. The partial file stays for the next download.
    void cancelDownload();
    // Starts the installer. Where it replaces the program, the program ends a moment after the
    // start and this never completes; elsewhere it completes once the desktop has the file.
    // Throws when the installer could not be started; the program keeps running then.
    QCoro::Task<InstallerLauncher::Outcome> install(VerifiedInstaller installer);

    // Whether an installer replaces the program here: where it does not, nothing can be forced.
    bool replacesProgram() const
    {
        return m_services.installerLauncher && m_services.installerLauncher->replacesProgram();
    }

    void setCheckTimeout(std::chrono::milliseconds timeout) { m_checkTimeout = timeout; }
    void setHeadTimeout(std::chrono::milliseconds timeout) { m_headTimeout = timeout; }
    void setChunkTimeout(std::chrono::milliseconds timeout) { m_chunkTimeout = timeout; }
    // How the back-off between attempts waits; a timer by default.
    void setWait(Wait wait) { m_wait = std::move(wait); }

private:
    static QCoro::Task<> attempt(std::shared_ptr<DownloadRun> run);

    Services m_services;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_checkTimeout = kCheckTimeout;
    std::chrono::milliseconds m_headTimeout = kHeadTimeout;
    std::chrono::milliseconds m_chunkTimeout = kChunkTimeout;
    Wait m_wait;
    std::weak_ptr<DownloadRun> m_download;
};

} // namespace velmora
