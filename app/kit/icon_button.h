#pragma once

#include "velmora_ui_export.h"

#include <QAbstractButton>
#include <QColor>

namespace velmora {

// A round icon button (48 × 48 by default) with an optional count badge, as in app bars, the
// home header and list rows. The tooltip is also its accessible name.
class VELMORA_UI_EXPORT IconButton : public QAbstractButton
{
    Q_OBJECT

public:
    IconButton(const QString &icon, const QString &tooltip, QWidget *parent = nullptr,
               qreal iconSize = 24, const QColor &color = {});

    void setIconName(const QString &icon);
    QString iconName() const { return m_icon; }
    void setIconColor(const QColor &color);
    // A red badge with the count at the icon's corner; shown only above 0.
    void setBadgeCount(int count);
    int badgeCount() const { return m_badge; }
    void setBadgeColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    qreal m_iconSize;
    QColor m_color;
    QColor m_badgeColor;
    int m_badge = 0;
    bool m_hovered = false;
};

// The small count pill that tabs and buttons carry; `anchor` is the icon's top-right corner.
void paintBadge(QPainter &painter, const QPointF &anchor, int count, const QColor &background);

} // namespace velmora
