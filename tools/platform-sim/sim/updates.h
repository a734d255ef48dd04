#pragma once

#include "sim/http_message.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::sim {

// What "/check-update.php" answers (`/_sim/update/check`). Without a body, a raw text or the
// installer it answers that there is no update.
struct CheckAnswer
{
    static constexpr int kMaxDelayMs = 10 * 60 * 1000;

    int status = 200;
    QJsonValue body = QJsonValue::Undefined; // sent as JSON when set
    std::optional<QByteArray> raw;           // sent as it is, for answers that are not JSON
    bool installer = false; // an update that describes the simulator's current installer
    QString version = QStringLiteral("2.1.0");
    bool force = false;
    QString changelog = QStringLiteral("**Noutăți:** apelurile din Arena sună mai repede, iar "
                                       "descărcările se reiau de unde au rămas.");
    int delayMs = 0; // the answer leaves this much later

    // Reads the optional keys "status", "body", "raw", "installer", "version", "force",
    // "changelog" and "delay_ms"; body, raw and installer exclude one another.
    static std::optional<CheckAnswer> fromJson(const QJsonObject &object, QString *error);
    QJsonObject toJson() const;
};

// One update check, its parameters decoded (null when absent) and its query as sent.
struct CheckRequest
{
    QString app;
    QString current;
    QString platform;
    QByteArray rawQuery;
    qint64 atMs = 0;

    QJsonObject toJson() const;
};

// What `/_sim/update/installer` sets: the file's name and its size and seed, from which its bytes
// follow.
struct InstallerOptions
{
    static constexpr qint64 kDefaultSize = 300 * 1024;
    static constexpr qint64 kMaxSize = qint64(1) << 30;

    QString name = QStringLiteral("velmora-setup 2.1.0.exe");
    qint64 size = kDefaultSize;
    qint64 seed = 1;
    // A real program to hand out (the Windows journey's installer): its bytes replace the
    // generated ones, and its size is the file's.
    QString file;

    // Reads the optional keys "name", "size", "seed" and "file"; the others keep their defaults.
    static std::optional<InstallerOptions> fromJson(const QJsonObject &object, QString *error);
    bool operator==(const InstallerOptions &) const = default;
};

// The installer as served: its bytes are made once and every download shares them.
struct Installer
{
    InstallerOptions options;
    QByteArray content;
    QByteArray sha256;       // lower-case hexadecimal
    QByteArray etag;         // strong and quoted; follows the content
    QByteArray lastModified; // an HTTP date, later for every new content

    // "/downloads/" and the name percent-encoded.
    QString path() const;
    QJsonObject toJson() const;
};

// A fault of the downloads (`/_sim/update/faults`). One per kind; each hits the next `times`
// download requests of the installer after leaving `after` of them alone.
struct DownloadFault
{
    enum class Kind
    {
        Cut,          // the connection closes after `bytes` body bytes
        Stall,        // nothing after `bytes` body bytes, for `ms` or until the client leaves
        IgnoreRange,  // 200 with the whole file whatever the request asked
        NoValidators, // no ETag and no Last-Modified
        NoLength,     // no Content-Length: the body ends when the connection closes
        Status,       // that status with an HTML error page
        Replace       // the file gets new content (seed) before the request is answered
    };

    Kind kind = Kind::Cut;
    qint64 bytes = 0;
    int ms = -1;
    int status = 500;
    std::optional<qint64> seed; // Replace: the current seed + 1 when absent
    int times = 1;
    int after = 0;

    static std::optional<DownloadFault> fromJson(const QJsonObject &object, QString *error);
    QJsonObject toJson() const;
    QString kindName() const;
};

// One download request and what it was answered.
struct DownloadRecord
{
    qint64 id = 0;
    QString name;       // the path after "/downloads/", decoded
    QByteArray range;   // as sent; null when absent
    QByteArray ifRange; // as sent; null when absent
    int status = 0;
    qint64 offset = 0;  // where in the file the body starts
    qint64 length = 0;  // file bytes the answer carries
    qint64 sent = 0;    // file bytes handed to the connection so far
    bool ended = false; // sent whole, cut, or the client left
    QStringList faults; // the kinds that hit it
    qint64 atMs = 0;

    QJsonObject toJson() const;
};

// The update side of the platform: the check's answer, the installer and its download faults,
// and every check and download request.
class UpdateBoard
{
public:
    static constexpr int kKeptRecords = 500;

    UpdateBoard();

    // The default answer and installer, no faults, no records.
    void reset();

    void setCheckAnswer(const CheckAnswer &answer) { m_check = answer; }
    const CheckAnswer &checkAnswer() const { return m_check; }
    void recordCheck(const HttpRequest &request);
    const QList<CheckRequest> &checks() const { return m_checks; }

    void setInstaller(const InstallerOptions &options);
    const Installer &installer() const { return m_installer; }
    // New bytes of the same name and size, as when the file changes on the server between two
    // downloads; the current seed + 1 when none is given.
    void replaceContent(std::optional<qint64> seed = std::nullopt);

    void setFault(const DownloadFault &fault);
    void clearFaults() { m_faults.clear(); }
    const QList<DownloadFault> &faults() const { return m_faults; }
    // The faults that hit the next download request, counted down.
    QList<DownloadFault> takeFaults();

    // Gives the record its id, which the returned progress function reports to.
    std::function<void(qint64 sent, bool ended)> recordDownload(DownloadRecord record);
    QList<DownloadRecord> downloads() const { return *m_downloads; }

    // What `GET /_sim/update` answers.
    QJsonObject toJson() const;

private:
    void makeContent();

    CheckAnswer m_check;
    QList<CheckRequest> m_checks;
    Installer m_installer;
    QList<DownloadFault> m_faults;
    // Shared with the downloads in flight, which may outlive the board.
    std::shared_ptr<QList<DownloadRecord>> m_downloads;
    qint64 m_nextDownloadId = 1;
    QDateTime m_lastStamp;
};

} // namespace velmora::sim
