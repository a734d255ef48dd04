/*
 * Fetches a picture in a coroutine that resumes when the reply finishes, the reply is destroyed or
 * the time runs out, whichever comes first. Signal handlers record progress in a shared Transfer,
 * which the coroutine reads after the wait. The checks that follow depend on their order: reply
 * gone, timed out, too large, failed, loaded. The loader may be gone by then, so nothing after the
 * wait uses its members.
 */
#include "avatar_loader.h"

#include "single_flight.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace velmora {

namespace {

// Lives in the coroutine's frame, so the wait always has a sender to hear from, whatever happens
// to the reply or the loader meanwhile.
struct Transfer
{
    FlightSignal ended;
    bool tooLarge = false;
    qint64 received = 0;
};

} // namespace

AvatarLoader::AvatarLoader(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{}

AvatarLoader::~AvatarLoader() = default;

QCoro::Task<AvatarDownload> AvatarLoader::load(QUrl url)
{
    const std::chrono::milliseconds timeout = m_timeout;
    QNetworkRequest request(url);
    QNetworkReply *reply = m_network->get(request);
    const QPointer<QNetworkReply> guarded(reply);
    auto transfer = std::make_shared<Transfer>();
    FlightSignal *ended = &transfer->ended;
    const auto stopTooLarge = [transfer, reply] {
        // Set before abort(), which makes the reply emit finished and so ends the wait; the
        // resumed coroutine must find the flag already set.
        transfer->tooLarge = true;
        reply->abort();
    };
    // The announced length first, so a huge picture is refused before its body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, ended, [reply, stopTooLarge] {
        bool known = false;
        const qint64 announced =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // A body of exactly 5242880 bytes passes, one more is refused. Without a readable length,
        // the progress handler below does the limiting.
        if (known && announced > kMaximumBytes)
            stopTooLarge();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, ended,
                     [transfer, stopTooLarge](qint64 received, qint64) {
                         transfer->received = received;
                         if (received > kMaximumBytes && !transfer->tooLarge)
                             stopTooLarge();
                     });
    QObject::connect(reply, &QNetworkReply::finished, ended, &FlightSignal::land);
    // The manager takes its replies with it when the loader goes.
    QObject::connect(reply, &QObject::destroyed, ended, &FlightSignal::land);

    const auto landed = co_await qCoro(ended, &FlightSignal::landed, timeout);

    AvatarDownload download;
    download.received = transfer->received;
    // The raw pointer dangles once the reply is destroyed, so this check comes before any use of
    // it. The outcome is still the default, Failed.
    if (!guarded)
        co_return download;
    if (!landed) {
        // Handlers come off first, because abort() emits finished.
        reply->disconnect(ended);
        reply->abort();
        reply->deleteLater();
        download.outcome = AvatarDownload::Outcome::TimedOut;
        qDebug().noquote() << "avatar: no answer in time from" << url.toDisplayString();
        co_return download;
    }
    reply->deleteLater();
    if (transfer->tooLarge) {
        download.outcome = AvatarDownload::Outcome::TooLarge;
        qDebug().noquote() << "avatar: larger than" << kMaximumBytes
                           << "bytes:" << url.toDisplayString();
        co_return download;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means the reply carried no HTTP status; then the error code alone decides.
    if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299)))
        co_return download;
    download.bytes = reply->readAll();
    download.received = download.bytes.size();
    download.outcome = AvatarDownload::Outcome::Loaded;
    co_return download;
}

} // namespace velmora
