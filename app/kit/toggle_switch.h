#pragma once

#include "velmora_ui_export.h"

#include <QAbstractButton>
#include <QVariantAnimation>

class QPainter;

namespace velmora {

// One frame of the switch: `position` runs from 0 (off) to 1 (on).
void paintToggleSwitch(QPainter &painter, const QRectF &track, qreal position, bool enabled,
                       bool focused, bool hovered);

// An on/off switch (52 × 32): gold track when on, outlined when off.
class VELMORA_UI_EXPORT ToggleSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    qreal position() const { return m_position; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void slide();

    qreal m_position = 0;
    bool m_hovered = false;
    QVariantAnimation m_slide;
};

} // namespace velmora
