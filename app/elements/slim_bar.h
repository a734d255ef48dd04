#pragma once

#include "velmora_ui_export.h"

#include <QWidget>

class QPainter;

namespace velmora {

// A thin progress bar with round ends: a faint track and the part for `value` percent in the
// progress colour. No text, no animation.
void paintSlimBar(QPainter &painter, const QRectF &box, double value);

class VELMORA_UI_EXPORT SlimBar : public QWidget
{
    Q_OBJECT

public:
    SlimBar(double value, qreal height = 7, QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value;
    qreal m_height;
};

} // namespace velmora
