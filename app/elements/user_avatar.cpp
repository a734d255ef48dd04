/*
 * Paints a round avatar, with a picture when one is at hand and initials otherwise. The first
 * showing looks in the avatar cache; if the picture is not there, it is requested, and the cache's
 * signal later brings it in and repaints. The address and the decode width together identify the
 * picture, both in the request and in the signal.
 */
#include "user_avatar.h"

#include "avatar_cache.h"
#include "formatters.h"
#include "theme/typography.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {
constexpr qreal kRingGap = 2;
constexpr qreal kRingWidth = 2;
} // namespace

void paintUserAvatar(QPainter &painter, const QPointF &centre, const UserAvatarStyle &style,
                     const QString &initials, const QImage &picture)
{
    const qreal radius = style.radius;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.background);
    painter.drawEllipse(centre, radius, radius);
    if (!picture.isNull()) {
        QPainterPath circle;
        circle.addEllipse(centre, radius, radius);
        // The inner save limits the round clip to the picture; the ring further out would
        // otherwise be cut away.
        painter.save();
        painter.setClipPath(circle);
        // The picture covers the circle: the shorter side fills it, the longer one is cut.
        const QSizeF covered =
            QSizeF(picture.size())
                .scaled(QSizeF(2 * radius, 2 * radius), Qt::KeepAspectRatioByExpanding);
        // A 200 by 100 picture at radius 24 is scaled to 96 by 48 and centred, so 24 is cut off on
        // the left and on the right.
        painter.drawImage(QRectF(centre.x() - covered.width() / 2,
                                 centre.y() - covered.height() / 2, covered.width(),
                                 covered.height()),
                          picture);
        painter.restore();
    } else {
        painter.setFont(textFont(0.62 * radius, 900));
        painter.setPen(style.foreground);
        painter.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                         Qt::AlignCenter, initials);
    }
    if (style.ring) {
        // The pen is centred on this radius: for an avatar of radius 24 it is 27, and the line
        // covers 26 to 28.
        const qreal ringRadius = radius + kRingGap + kRingWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(*style.ring, kRingWidth));
        painter.drawEllipse(centre, ringRadius, ringRadius);
    }
    painter.restore();
}

UserAvatar::UserAvatar(const QString &name, const QString &avatarUrl, qreal radius,
                       const QColor &background, const QColor &foreground,
                       std::optional<QColor> ring, QWidget *parent, AvatarCache *cache)
    : QWidget(parent)
    , m_initials(initialsOf(name))
    , m_url(avatarUrl)
    , m_style{radius, background, foreground, ring}
    , m_cache(cache ? cache : &AvatarCache::global())
{
    setObjectName(QStringLiteral("user_avatar"));
    setFixedSize(sizeHint());
    setAccessibleName(name);
    // The signal can concern another avatar's picture, so both address and width must match.
    connect(m_cache, &AvatarCache::loaded, this, [this](const QString &url, int width) {
        if (url == m_url && width == m_width) {
            m_picture = m_cache->cached(url, width);
            update();
        }
    });
}

int UserAvatar::decodeWidth(qreal radius, qreal devicePixelRatio)
{
    // Radius 24 at a ratio of 1.5 gives 72.
    return qRound(devicePixelRatio * 2 * radius);
}

QSize UserAvatar::sizeHint() const
{
    // The ring adds its gap and its whole width: radius 24 becomes 28, and the side 56.
    const qreal outer = m_style.radius + (m_style.ring ? kRingGap + kRingWidth : 0);
    const int side = qCeil(2 * outer);
    return QSize(side, side);
}

void UserAvatar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

void UserAvatar::load()
{
    // One request is enough: showing the widget again neither asks anew nor follows a later change
    // of pixel ratio. An address that cannot be fetched leaves the initials.
    if (m_requested || !AvatarCache::isFetchable(m_url))
        return;
    m_requested = true;
    m_width = decodeWidth(m_style.radius, devicePixelRatioF());
    m_picture = m_cache->cached(m_url, m_width);
    if (m_picture.isNull())
        m_cache->request(m_url, m_width);
}

void UserAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintUserAvatar(painter, QRectF(rect()).center(), m_style, m_initials, m_picture);
}

} // namespace velmora
