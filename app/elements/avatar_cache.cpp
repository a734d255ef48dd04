#include "avatar_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace velmora {

namespace {

QString keyOf(const QString &url, int width)
{
    return QString::number(width) + QLatin1Char(' ') + url;
}

} // namespace

AvatarCache::AvatarCache(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
    // Cost in kilobytes: about 16 MB of decoded pictures.
    m_images.setMaxCost(16 * 1024);
}

AvatarCache::~AvatarCache()
{
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_pending)) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
    if (m_ownsNetwork)
        delete m_network;
}

AvatarCache &AvatarCache::global()
{
    // Owned by the application object, so its network access goes before Qt does.
    static AvatarCache *cache = new AvatarCache(nullptr, QCoreApplication::instance());
    return *cache;
}

bool AvatarCache::isFetchable(const QString &url)
{
    return url.startsWith(QLatin1String("http"), Qt::CaseSensitive);
}

QImage AvatarCache::cached(const QString &url, int width) const
{
    const QImage *image = m_images.object(keyOf(url, width));
    return image ? *image : QImage();
}

void AvatarCache::insert(const QString &url, int width, const QImage &image)
{
    m_images.insert(keyOf(url, width), new QImage(image),
                    std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    emit loaded(url, width);
}

void AvatarCache::request(const QString &url, int width)
{
    if (!isFetchable(url) || width <= 0)
        return;
    const QString key = keyOf(url, width);
    if (m_images.contains(key) || m_pending.contains(key))
        return;
    if (!m_network) {
        m_network = new QNetworkAccessManager;
        m_ownsNetwork = true;
    }
    QNetworkRequest request{QUrl(url)};
    QNetworkReply *reply = m_network->get(request);
    m_pending.insert(key, reply);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, url, width] { finish(reply, url, width); });
}

void AvatarCache::finish(QNetworkReply *reply, const QString &url, int width)
{
    m_pending.remove(keyOf(url, width));
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError ||
        (status != 0 && (status < 200 || status > 299))) {
        emit failed(url, width);
        return;
    }
    QByteArray bytes = reply->readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // Decoded at the shown width, so a large upload costs no more memory than a small one.
    if (stored.isValid() && stored.width() > 0)
        reader.setScaledSize(QSize(width, std::max(1, width * stored.height() / stored.width())));
    const QImage image = reader.read();
    if (image.isNull()) {
        emit failed(url, width);
        return;
    }
    insert(url, width, image);
}

} // namespace velmora
