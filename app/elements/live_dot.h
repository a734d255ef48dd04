#pragma once

#include "velmora_ui_export.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;

namespace velmora {

// The red dot of something happening now, with its glow, at an opacity between 0.35 and 1.
void paintLiveDot(QPainter &painter, const QPointF &centre, qreal opacity);

// The pulsing "live" dot: 11 px, red, glowing, its opacity going up and down over 1.1 s each
// way while it is on screen. The pulse exists from the first showing; it pauses while the dot is
// hidden and goes with the dot.
class VELMORA_UI_EXPORT LiveDot : public QWidget
{
    Q_OBJECT

public:
    explicit LiveDot(QWidget *parent = nullptr);

    // The widget is larger than the dot by the glow around it.
    QSize sizeHint() const override;
    qreal opacity() const { return m_opacity; }
    QVariantAnimation *pulse() const { return m_pulse; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPointer<QVariantAnimation> m_pulse;
    qreal m_opacity = 1;
};

} // namespace velmora
