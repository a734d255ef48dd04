#pragma once

#include "velmora_ui_export.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QPainter;

namespace velmora {

struct SpinnerStyle
{
    QColor color;
    qreal stroke = 4;
};

// One frame of the circular progress indicator: `phase` (0..1, one turn of the indeterminate
// cycle) when `fraction` is unset, otherwise the arc for that fraction.
void paintSpinner(QPainter &painter, const QRectF &box, const SpinnerStyle &style, qreal phase,
                  std::optional<qreal> fraction = std::nullopt);

// The circular progress indicator: it spins only while it is visible.
class VELMORA_UI_EXPORT ProgressSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressSpinner(int diameter = 36, qreal stroke = 4, const QColor &color = {},
                             QWidget *parent = nullptr);

    // A fixed arc instead of the spin; nothing returns to spinning.
    void setFraction(std::optional<qreal> fraction);
    bool isSpinning() const { return m_spin.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();

    int m_diameter;
    SpinnerStyle m_style;
    std::optional<qreal> m_fraction;
    qreal m_phase = 0;
    QVariantAnimation m_spin;
};

} // namespace velmora
