#pragma once

#include "velmora_ui_export.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;

namespace velmora {

// One frame of the ring for a shown value (percent, 0..100) in a `size` square.
void paintProgressRing(QPainter &painter, const QRectF &square, qreal stroke, double shown);

// A circular progress figure: the arc fills from the top, clockwise, over 900 ms (ease-out cubic)
// from the value shown to the new one, and takes the colour of the value it passes through.
class VELMORA_UI_EXPORT ProgressRing : public QWidget
{
    Q_OBJECT

public:
    ProgressRing(double value, qreal size = 92, qreal stroke = 9, QWidget *parent = nullptr);

    // Any value; shown clamped to 0..100.
    void setValue(double value);
    double value() const { return m_value; }
    double shownValue() const { return m_shown; }
    // "Progres N la sută", N the clamped value to the nearest whole number.
    QString announcement() const;
    QVariantAnimation *fillAnimation() { return &m_fill; }

    static double clampValue(double value);
    // The shown fraction (0..1) and colour; the ring repaints only when one of them changes.
    static qreal fractionOf(double shown);

    QSize sizeHint() const override;

signals:
    void repainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void animateTo(double target);
    void setShown(double shown);

    double m_value;
    double m_shown = 0;
    qreal m_size;
    qreal m_stroke;
    bool m_shownOnce = false;
    qreal m_paintedFraction = -1;
    QColor m_paintedColor;
    QVariantAnimation m_fill;
};

} // namespace velmora
