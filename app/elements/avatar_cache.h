#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora {

// The pictures of avatars, shared by every avatar of the process and keyed by address and decode
// width: a picture is fetched once, decoded at the width it is shown at, and kept while there is
// room (a few megabytes). Failures are not kept, so the next avatar tries again.
class AvatarCache : public QObject
{
    Q_OBJECT

public:
    explicit AvatarCache(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~AvatarCache() override;

    static AvatarCache &global();

    // Only addresses that begin with the four letters "http" (as written) are ever fetched.
    static bool isFetchable(const QString &url);

    QImage cached(const QString &url, int width) const;
    // Starts the download unless the picture is here or already on its way.
    void request(const QString &url, int width);
    // A picture made here rather than downloaded (previews).
    void insert(const QString &url, int width, const QImage &image);

signals:
    void loaded(const QString &url, int width);
    void failed(const QString &url, int width);

private:
    void finish(QNetworkReply *reply, const QString &url, int width);

    QPointer<QNetworkAccessManager> m_network;
    bool m_ownsNetwork = false;
    mutable QCache<QString, QImage> m_images;
    QHash<QString, QPointer<QNetworkReply>> m_pending;
};

} // namespace velmora
