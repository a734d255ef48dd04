/*
 * Fetches, decodes and keeps avatar pictures in memory. A request that is neither cached nor
 * pending starts a coroutine, which waits for the loader, decodes the bytes at the wanted width
 * and stores the result; listeners then hear either loaded or failed with the same address and
 * width. The pending set is what keeps two requests for one picture from downloading twice.
 */
#include "avatar_cache.h"

#include "core/avatar_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

namespace velmora {

namespace {

// The width is all digits, so the first space ends it and two different pairs cannot share a key.
QString keyOf(const QString &url, int width)
{
    return QString::number(width) + QLatin1Char(' ') + url;
}

} // namespace

AvatarCache::AvatarCache(AvatarLoader *loader, QObject *parent)
    : QObject(parent)
    , m_loader(loader)
{
    // Cost in kilobytes: about 16 MB of decoded pictures.
    m_images.setMaxCost(16 * 1024);
}

AvatarCache::~AvatarCache() = default;

AvatarCache &AvatarCache::global()
{
    // Owned by the application object, so its own loader (if it made one) goes before Qt does.
    static AvatarCache *cache = new AvatarCache(nullptr, QCoreApplication::instance());
    return *cache;
}

void AvatarCache::setLoader(AvatarLoader *loader)
{
    m_loader = loader;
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
    // The cache owns the new copy and may delete it on a later insert. A 96 by 96 picture at 4
    // bytes a pixel costs 36; the floor of 1 keeps tiny ones from counting as free.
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
    // The pointer clears itself when a loader is destroyed, so this also replaces one that has
    // gone.
    if (!m_loader)
        m_loader = new AvatarLoader(this);
    // Marked before the call, because the coroutine runs at once up to its first wait and removes
    // the key itself when it ends.
    m_pending.insert(key);
    fetch(url, width);
}

// The parameters are taken by value: references could dangle once the coroutine is suspended.
QCoro::Task<> AvatarCache::fetch(QString url, int width)
{
    // The cache may be destroyed during the wait, so no member is touched afterwards until this is
    // checked.
    const QPointer<AvatarCache> alive(this);
    const QUrl address(url);
    const AvatarDownload download = co_await m_loader->load(address);
    if (!alive)
        co_return;
    // Cleared before any signal, so a listener that asks again on failure is not turned away as
    // pending.
    m_pending.remove(keyOf(url, width));
    if (!download.loaded()) {
        emit failed(url, width);
        co_return;
    }
    QByteArray bytes = download.bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // A 600 by 400 picture at width 96 is decoded at 96 by 64. When the size is unknown it is
    // decoded unscaled.
    const QSize stored = reader.size();
    // Decoded at the shown width, so a large upload costs no more memory than a small one.
    if (stored.isValid() && stored.width() > 0)
        reader.setScaledSize(QSize(width, std::max(1, width * stored.height() / stored.width())));
    const QImage image = reader.read();
    if (image.isNull()) {
        emit failed(url, width);
        co_return;
    }
    insert(url, width, image);
}

} // namespace velmora
