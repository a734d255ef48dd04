#pragma once

#include "velmora_ui_export.h"

#include <QCache>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

namespace velmora {

class AvatarLoader;

// The pictures of avatars, shared by every avatar of the process and keyed by address and decode
// width: a picture is fetched once, decoded at the width it is shown at, and kept while there is
// room (a few megabytes). Failures (including a download cut by the loader's bounds) are not
// kept, so the next avatar tries again.
class VELMORA_UI_EXPORT AvatarCache : public QObject
{
    Q_OBJECT

public:
    // Downloads through `loader`; without one, the cache makes a loader of its own when it first
    // needs one (programs and tests without a composition root).
    explicit AvatarCache(AvatarLoader *loader = nullptr, QObject *parent = nullptr);
    ~AvatarCache() override;

    static AvatarCache &global();

    // The composition root hands in the loader it owns.
    void setLoader(AvatarLoader *loader);

    // Only addresses that begin with the four letters "http" (as written) are ever fetched.
    static bool isFetchable(const QString &url);
    // Pictures on their way; tests let them arrive before they end.
    qsizetype loading() const { return m_pending.size(); }

    QImage cached(const QString &url, int width) const;
    // Starts the download unless the picture is here or already on its way.
    void request(const QString &url, int width);
    // A picture made here rather than downloaded (previews).
    void insert(const QString &url, int width, const QImage &image);

signals:
    void loaded(const QString &url, int width);
    void failed(const QString &url, int width);

private:
    QCoro::Task<> fetch(QString url, int width);

    QPointer<AvatarLoader> m_loader;
    mutable QCache<QString, QImage> m_images;
    QSet<QString> m_pending;
};

} // namespace velmora
