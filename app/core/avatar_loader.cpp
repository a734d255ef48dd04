#include "avatar_loader.h"

#include "wire.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace velmora {

namespace {

// Shared by the reply's handlers and the coroutine: either may outlive the other.
struct Transfer
{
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
    auto transfer = std::make_shared<Transfer>();
    const auto stopTooLarge = [transfer, reply] {
        transfer->tooLarge = true;
        reply->abort();
    };
    // The announced length first, so a huge picture is refused before its body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stopTooLarge] {
        bool known = false;
        const qint64 announced =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > kMaximumBytes)
            stopTooLarge();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [transfer, stopTooLarge](qint64 received, qint64) {
                         transfer->received = received;
                         if (received > kMaximumBytes && !transfer->tooLarge)
                             stopTooLarge();
                     });
    // The manager takes its replies with it when the loader goes: the download then fails.
    const ReplyEnd end = co_await awaitReply(reply, timeout);

    AvatarDownload download;
    download.received = transfer->received;
    if (end == ReplyEnd::Gone)
        co_return download;
    if (end == ReplyEnd::TimedOut) {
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
    if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299)))
        co_return download;
    download.bytes = reply->readAll();
    download.received = download.bytes.size();
    download.outcome = AvatarDownload::Outcome::Loaded;
    co_return download;
}

} // namespace velmora
