#pragma once

#include "velmora_ui_export.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

class QPainter;

namespace velmora {

class AvatarCache;

struct UserAvatarStyle
{
    qreal radius = 24;
    QColor background;
    QColor foreground;
    std::optional<QColor> ring;
};

// The circle with the picture (covering it, clipped round) or, without one, the initials; the
// optional ring sits 2 px outside it, 2 px wide.
void paintUserAvatar(QPainter &painter, const QPointF &centre, const UserAvatarStyle &style,
                     const QString &initials, const QImage &picture);

// The round avatar of a person. A picture is shown only for an address that begins with
// "http"; while it loads, and when it cannot be loaded, the initials show.
class VELMORA_UI_EXPORT UserAvatar : public QWidget
{
    Q_OBJECT

public:
    UserAvatar(const QString &name, const QString &avatarUrl, qreal radius,
               const QColor &background, const QColor &foreground,
               std::optional<QColor> ring = std::nullopt, QWidget *parent = nullptr,
               AvatarCache *cache = nullptr);

    // The decode width of the picture: the shown diameter in device pixels, to the nearest pixel.
    static int decodeWidth(qreal radius, qreal devicePixelRatio);

    QString initials() const { return m_initials; }
    bool showsPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void load();

    QString m_initials;
    QString m_url;
    UserAvatarStyle m_style;
    AvatarCache *m_cache;
    QImage m_picture;
    int m_width = 0;
    bool m_requested = false;
};

} // namespace velmora
