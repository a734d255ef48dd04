#pragma once

#include "glass_card.h"
#include "velmora_ui_export.h"

#include <QColor>
#include <QList>

#include <functional>

class QPainter;

namespace velmora {

struct ActionCardContent
{
    QString icon;
    QString title;
    QString subtitle;
    QColor badgeColor;
};

qreal actionCardContentHeight(const ActionCardContent &content, qreal width);
void paintActionCardContent(QPainter &painter, const QRectF &box, const ActionCardContent &content);

// A tappable card that opens something: a gradient from the first colour (34 %) at the top left
// to the last (12 %) at the bottom right, an icon badge, the title and up to two lines of
// description. Announced as "title. subtitle".
class VELMORA_UI_EXPORT ActionCard : public GlassCard
{
    Q_OBJECT

public:
    // `colors` holds at least one colour; the first and the last are used.
    ActionCard(const QString &icon, const QString &title, const QString &subtitle,
               const QList<QColor> &colors, std::function<void()> onTap, QWidget *parent = nullptr);

    const ActionCardContent &content() const { return m_content; }

private:
    ActionCardContent m_content;
};

} // namespace velmora
