#include "zelk_updater.h"

#include "core/private_folder.h"
#include "platform/app_version.h"
#include "platform/known_folders.h"
#include "platform/system_name.h"
#include "update_download.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#endif

namespace velmora {

// One download, shared by its attempts.
struct DownloadRun
{
    QUrl address;
    QString partial;
    std::optional<qint64> expected;
    std::chrono::milliseconds headTimeout{};
    std::chrono::milliseconds chunkTimeout{};
    ZelkUpdater::Progress onProgress;
    // The partial file, open and locked from the first attempt to the verdict, so that no other
    // download writes into the bytes the digest stands for.
    QFile file;
    bool cancelled = false;
    // Of the attempt under way: aborting it wakes the attempt at once.
    QPointer<QNetworkReply> reply;
    // Of the partial file's first `digest.size()` bytes.
    StreamingSha256 digest;
    // Sent as If-Range when resuming, so that a file changed on the server restarts from byte 0.
    QByteArray validator;
    qint64 have = 0;
    qint64 got = 0;
    // The largest partial file of this download: only growing past it counts as progress, or a
    // size announced larger than the real file would retry for ever.
    qint64 furthest = -1;
};

namespace {

// The dialog shows "installing" at 1: a body longer than announced must not get there.
constexpr double kBelowWhole = 0.999;
constexpr qint64 kReadBufferSize = 1024 * 1024;
constexpr qint64 kChunkSize = 256 * 1024;

// Forces another attempt; handled as any interruption.
class RetryNow : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The download was cancelled: nothing may touch the partial file any more.
class Cancelled : public std::runtime_error
{
public:
    Cancelled()
        : std::runtime_error("the download was cancelled")
    {}
};

void throwIfCancelled(const DownloadRun &run)
{
    if (run.cancelled)
        throw Cancelled();
}

// A file error is no network break: retrying cannot help, and on a full disk the partial file
// only takes the room the user has to make.
[[noreturn]] void throwFileError(DownloadRun &run)
{
    qDebug().noquote() << "[ZelkUpdater] eroare de fișier:" << run.file.errorString();
    if (run.file.error() == QFileDevice::ResourceError) {
        run.file.close();
        QFile::remove(run.partial);
        throw ZelkUpdater::PermanentError(ZelkUpdater::kDiskFull);
    }
    throw ZelkUpdater::PermanentError(ZelkUpdater::kFileError);
}

// A short write is retried, so that a write that cannot go on says why.
void writeAll(DownloadRun &run, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 count = run.file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0)
            throwFileError(run);
        written += count;
    }
}

bool lockExclusively(QFile &file)
{
#ifdef Q_OS_UNIX
    return ::flock(file.handle(), LOCK_EX | LOCK_NB) == 0;
#else
    // Elsewhere one download per updater is the only guard.
    Q_UNUSED(file);
    return true;
#endif
}

void cancel(DownloadRun &run)
{
    run.cancelled = true;
    // Lets go of the partial file now, for the download that replaces this one.
    run.file.close();
    if (run.reply)
        run.reply->abort();
}

// Aborts and deletes the attempt's reply when the attempt ends, however it ends.
struct OwnedReply
{
    QNetworkReply *reply;
    ~OwnedReply()
    {
        reply->abort();
        delete reply;
    }
};

// A strong tag, or else the date; a weak tag cannot keep a range.
QByteArray validatorOf(const QNetworkReply *reply)
{
    const QByteArray tag = reply->rawHeader("ETag");
    if (tag.startsWith('"'))
        return tag;
    return reply->rawHeader("Last-Modified");
}

void reportProgress(const DownloadRun &run, qint64 whole)
{
    if (whole > 0 && run.onProgress)
        run.onProgress(std::min(double(run.got) / double(whole), kBelowWhole));
}

// Every file of the folder except `keep`; each failure is its own.
void removeFilesExcept(const QString &folder, const std::function<bool(const QString &)> &keep)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (!keep(entry.fileName()))
            QFile::remove(entry.filePath());
    }
}

// A text field of the answer: none for null or absent; any other type makes the answer unusable.
std::optional<QString> optionalText(const QJsonObject &answer, const QString &key)
{
    const QJsonValue value = answer.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw std::runtime_error(key.toStdString() + " is not a text");
    return value.toString();
}

std::optional<qint64> optionalSize(const QJsonObject &answer, const QString &key)
{
    const QJsonValue value = answer.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // Beyond a double's exact whole numbers no file size is meant, and the cast would be undefined.
    constexpr double kMaxExactInteger = 9007199254740991.0;
    if (!value.isDouble() || !std::isfinite(value.toDouble()) ||
        std::fabs(value.toDouble()) > kMaxExactInteger)
        throw std::runtime_error(key.toStdString() + " is not a size");
    return static_cast<qint64>(std::trunc(value.toDouble()));
}

} // namespace

ZelkUpdateInfo ZelkUpdateInfo::fromAnswer(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("malformed answer: " + error.errorString().toStdString());
    if (!document.isObject())
        throw std::runtime_error("the answer is not an object");
    const QJsonObject answer = document.object();
    if (answer.value(QLatin1String("ok")) != QJsonValue(true))
        throw std::runtime_error("the server did not answer ok");
    if (answer.value(QLatin1String("update_available")) != QJsonValue(true))
        return ZelkUpdateInfo::none();
    ZelkUpdateInfo info;
    info.downloadUrl = optionalText(answer, QStringLiteral("download_url"));
    if (!info.downloadUrl)
        throw std::runtime_error("an update without a download address");
    info.available = true;
    info.force = answer.value(QLatin1String("is_force")) == QJsonValue(true);
    info.latestVersionName = optionalText(answer, QStringLiteral("latest_version_name"));
    info.changelog = optionalText(answer, QStringLiteral("changelog"));
    info.fileSize = optionalSize(answer, QStringLiteral("file_size"));
    info.sha256 = optionalText(answer, QStringLiteral("sha256"));
    return info;
}

ZelkUpdater::ZelkUpdater(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_network(new QNetworkAccessManager(this))
{}

ZelkUpdater::~ZelkUpdater() = default;

ZelkUpdater::PermanentError::PermanentError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

qint64 ZelkUpdater::codeFrom(const QString &version)
{
    const QStringList pieces = version.section(u'+', 0, 0).split(u'.');
    qint64 parts[3] = {0, 0, 0};
    for (int index = 0; index < 3 && index < pieces.size(); ++index) {
        bool ok = false;
        const qint64 value = pieces.at(index).toInt(&ok);
        parts[index] = ok ? value : 0;
    }
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

QCoro::Task<ZelkUpdateInfo> ZelkUpdater::check()
{
    const QPointer<ZelkUpdater> self(this);
    try {
        if (!m_services.appVersion)
            throw std::runtime_error("no version information");
        const qint64 code = codeFrom(m_services.appVersion->version());
        if (code < 1)
            throw std::runtime_error("no usable installed version");
        QUrl url;
        url.setScheme(QStringLiteral("https"));
        url.setAuthority(m_services.platformHost);
        url.setPath(kCheckPath);
        url.setQuery(QUrlQuery{{QStringLiteral("app"), QStringLiteral("velmora")},
                               {QStringLiteral("current"), QString::number(code)},
                               {QStringLiteral("platform"), systemName()}});
        QNetworkReply *reply = m_network->get(QNetworkRequest(url));
        const auto finished = co_await qCoro(reply, &QNetworkReply::finished, m_checkTimeout);
        if (!finished) {
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            reply->abort();
            throw std::runtime_error("no answer within the time limit");
        }
        reply->deleteLater();
        if (!self)
            co_return ZelkUpdateInfo::failure();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200 && status != 0)
            throw std::runtime_error("status " + std::to_string(status));
        if (reply->error() != QNetworkReply::NoError)
            throw std::runtime_error(reply->errorString().toStdString());
        co_return ZelkUpdateInfo::fromAnswer(reply->readAll());
    } catch (const std::exception &error) {
        qDebug().noquote() << "[ZelkUpdater] verificare eșuată:" << error.what();
    }
    co_return ZelkUpdateInfo::failure();
}

QString ZelkUpdater::dir() const
{
    if (!m_services.knownFolders)
        throw std::runtime_error("no known folders");
    const QString base = m_services.knownFolders->temporary();
    if (base.isEmpty())
        throw std::runtime_error("no temporary folder");
    // The temporary folder is shared by every user: another must not be able to plant a link the
    // download writes through, or swap the verified installer before it starts.
    const QString folder = privateFolder(base, kFolderName);
    if (folder.isEmpty())
        throw std::runtime_error("no update folder of this user's in " + base.toStdString());
    return folder;
}

void ZelkUpdater::cleanup() const
{
    QString folder;
    try {
        folder = dir();
    } catch (const std::exception &) {
        return;
    }
    removeFilesExcept(folder,
                      [](const QString &name) { return name.endsWith(QLatin1String(".part")); });
}

QString ZelkUpdater::installerFile(const ZelkUpdateInfo &info) const
{
    const QUrl address(info.downloadUrl.value_or(QString()));
    return QDir(dir()).filePath(safeInstallerName(address));
}

QString ZelkUpdater::partialFile(const ZelkUpdateInfo &info) const
{
    const QString digest = info.sha256.value_or(QString());
    if (isSha256Text(digest))
        return installerFile(info) + u'.' + digest.toLower() + QStringLiteral(".part");
    return installerFile(info) + QStringLiteral(".part");
}

QCoro::Task<ZelkUpdater::VerifiedInstaller>
ZelkUpdater::download(ZelkUpdateInfo info, Progress onProgress, Status onStatus)
{
    if (!info.downloadUrl)
        throw std::invalid_argument("an update without a download address");
    // One download per updater: the newer one wins, before it touches the folder.
    cancelDownload();
    const QString folder = dir();
    const QString installer = installerFile(info);
    auto run = std::make_shared<DownloadRun>();
    run->address = QUrl(*info.downloadUrl);
    run->partial = partialFile(info);
    if (info.fileSize && *info.fileSize > 0)
        run->expected = *info.fileSize;
    run->headTimeout = m_headTimeout;
    run->chunkTimeout = m_chunkTimeout;
    run->onProgress = std::move(onProgress);
    const Wait wait =
        m_wait ? m_wait
               : Wait([](std::chrono::milliseconds pause) { return QCoro::sleepFor(pause); });
    m_download = run;
    // Nothing of `this` is touched from here on: the updater may go while the download runs.

    // Installers and partial files of other versions go; this one's partial file is resumed.
    const QString partialName = QFileInfo(run->partial).fileName();
    removeFilesExcept(folder, [&partialName](const QString &name) { return name == partialName; });
    run->file.setFileName(run->partial);
    // Unbuffered, so that a write that fails says so at once and with its own cause.
    if (!run->file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throwFileError(*run);
    if (!lockExclusively(run->file))
        throw PermanentError(kAlreadyDownloading);

    int attempts = 0;
    for (;;) {
        throwIfCancelled(*run);
        QString interruption;
        try {
            co_await attempt(run);
        } catch (const PermanentError &) {
            throw;
        } catch (const Cancelled &) {
            throw;
        } catch (const std::exception &error) {
            interruption = QString::fromUtf8(error.what());
        } catch (...) {
            interruption = QStringLiteral("unknown error");
        }
        throwIfCancelled(*run);
        if (interruption.isNull())
            break;
        if (run->got > run->furthest) {
            attempts = 1;
            run->furthest = run->got;
        } else {
            ++attempts;
        }
        if (attempts > kMaxRetries)
            throw PermanentError(kTooManyInterruptions);
        qDebug().noquote() << QStringLiteral("[ZelkUpdater] descărcare întreruptă (") +
                                  interruption + QStringLiteral(") — reiau de la ") +
                                  QString::number(run->got);
        if (onStatus)
            onStatus(kRetryStatus);
        const std::chrono::milliseconds backOff =
            std::chrono::seconds(std::clamp(2 * attempts, 1, 10));
        co_await wait(backOff);
    }

    // Only an installer whose digest is the check's is ever handed on. The file is still locked:
    // the digest is of the bytes on disk.
    const QString expected = info.sha256.value_or(QString());
    bool matches = false;
    if (isSha256Text(expected)) {
        bool whole = run->digest.size() == run->file.size();
        if (!whole) {
            // A partial file from before, or one that lost bytes on the way to the disk.
            run->digest.reset();
            whole = run->file.seek(0) && run->digest.addFile(run->file, run->file.size());
        }
        matches = whole && run->digest.hex() == expected.toLower();
    }
    run->file.close();
    if (!matches) {
        QFile::remove(run->partial);
        throw PermanentError(kDigestMismatch);
    }
    if (QFile::exists(installer) && !QFile::remove(installer))
        throw std::runtime_error("cannot remove the earlier installer");
    if (!QFile::rename(run->partial, installer))
        throw std::runtime_error("cannot move the download to its name");
    if (run->onProgress)
        run->onProgress(1.0);
    co_return VerifiedInstaller(installer);
}

void ZelkUpdater::cancelDownload()
{
    if (const std::shared_ptr<DownloadRun> run = m_download.lock())
        cancel(*run);
    m_download.reset();
}

QCoro::Task<InstallerLauncher::Outcome> ZelkUpdater::install(VerifiedInstaller installer)
{
    if (installer.path().isEmpty())
        throw std::invalid_argument("no verified installer");
    if (!m_services.installerLauncher || !m_services.endProgram)
        throw std::runtime_error("no installer launcher");
    const Services services = m_services;
    // Named, not a temporary of the awaited call, which may throw.
    const QString path = installer.path();
    const InstallerLauncher::Outcome outcome = co_await services.installerLauncher->launch(path);
    if (outcome != InstallerLauncher::Outcome::programMustEnd)
        co_return outcome;
    co_await QCoro::sleepFor(kInstallGrace);
    services.endProgram();
    co_return outcome;
}

QCoro::Task<> ZelkUpdater::attempt(std::shared_ptr<DownloadRun> run)
{
    run->have = run->file.size();
    run->got = run->have;
    if (run->expected && run->have > *run->expected) {
        if (!run->file.resize(0))
            throwFileError(*run);
        run->digest.reset();
        run->have = 0;
        run->got = 0;
    }
    if (run->furthest < 0)
        run->furthest = run->have;
    if (run->expected && run->have == *run->expected)
        co_return;

    QNetworkRequest request(run->address);
    // A range of a compressed body would not continue the file.
    request.setRawHeader("Accept-Encoding", "identity");
    if (run->have > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(run->have) + '-');
        if (!run->validator.isEmpty())
            request.setRawHeader("If-Range", run->validator);
    }
    // A new client per attempt, so that nothing of a broken connection is reused.
    QNetworkAccessManager network;
    const OwnedReply owned{network.get(request)};
    QNetworkReply *reply = owned.reply;
    run->reply = reply;
    reply->setReadBufferSize(kReadBufferSize);
    TransferWatch watch(reply);

    const QDeadlineTimer headDeadline(run->headTimeout);
    for (;;) {
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A redirection being followed is not the answer yet.
        const bool redirecting = code.toInt() >= 300 && code.toInt() < 400;
        if (reply->isFinished() || (code.isValid() && !redirecting))
            break;
        const std::chrono::milliseconds left(std::max<qint64>(headDeadline.remainingTime(), 0));
        watch.arm(left);
        co_await qCoro(&watch, &TransferWatch::woke);
        throwIfCancelled(*run);
        if (watch.timedOut())
            throw std::runtime_error("no answer within the time limit");
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        throw std::runtime_error(reply->errorString().toStdString());
    if (status == 416) {
        if (!run->file.resize(0))
            throwFileError(*run);
        run->digest.reset();
        run->validator.clear();
        throw RetryNow("the server cannot continue the partial file");
    }
    if (status != 200 && status != 206)
        throw PermanentError(QStringLiteral("Serverul a răspuns ") + QString::number(status) +
                             QStringLiteral(". Încearcă mai târziu."));

    const bool append = status == 206 && run->have > 0;
    const QByteArray validator = validatorOf(reply);
    if (!append || run->validator.isEmpty())
        run->validator = validator;
    const qint64 whole = progressWhole(
        append, run->have, reply->header(QNetworkRequest::ContentLengthHeader), run->expected);

    QFile &file = run->file;
    if (append && run->digest.size() != run->have) {
        run->digest.reset();
        if (!file.seek(0) || !run->digest.addFile(file, run->have))
            throwFileError(*run);
    }
    if (!append) {
        run->digest.reset();
        if (!file.resize(0))
            throwFileError(*run);
    }
    if (!file.seek(append ? run->have : 0))
        throwFileError(*run);
    run->got = append ? run->have : 0;
    reportProgress(*run, whole);

    for (;;) {
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kChunkSize);
            if (chunk.isEmpty())
                break;
            writeAll(*run, chunk);
            run->digest.add(chunk.constData(), chunk.size());
            run->got += chunk.size();
            reportProgress(*run, whole);
        }
        if (reply->isFinished())
            break;
        watch.arm(run->chunkTimeout);
        co_await qCoro(&watch, &TransferWatch::woke);
        throwIfCancelled(*run);
        if (watch.timedOut())
            throw std::runtime_error("no data within the time limit");
    }
    if (!file.flush())
        throwFileError(*run);
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(reply->errorString().toStdString());
    if (run->expected && run->got < *run->expected)
        throw RetryNow("the body ended before the expected size");
}

} // namespace velmora
