#pragma once

#include "velmora_core_export.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace velmora {

// What became of one picture download.
struct AvatarDownload
{
    enum class Outcome
    {
        Loaded,
        Failed,   // no answer, an error status or a broken connection
        TimedOut, // no complete answer within the bound
        TooLarge, // announced or delivered more than the cap
    };

    Outcome outcome = Outcome::Failed;
    QByteArray bytes;    // the picture as sent, when loaded
    qint64 received = 0; // bytes that had arrived when it ended

    bool loaded() const { return outcome == Outcome::Loaded; }
};

// Downloads the pictures of avatars, each bounded in time and size: a server that hangs or sends
// an endless or huge body costs at most the bound and the cap, never the rest of the run.
class VELMORA_CORE_EXPORT AvatarLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(15);
    static constexpr qint64 kMaximumBytes = 5 * 1024 * 1024;

    explicit AvatarLoader(QObject *parent = nullptr);
    ~AvatarLoader() override;

    // Safe to await after the loader is gone: the download then ends as failed.
    QCoro::Task<AvatarDownload> load(QUrl url);

    // Tests shorten the bound.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
};

} // namespace velmora
