#pragma once

#include "velmora_ui_export.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace velmora {

// A thin horizontal progress bar: the part for a value between 0 and 1, or without a value a
// segment that sweeps across the track, only while the bar is visible.
class VELMORA_UI_EXPORT LinearProgress : public QWidget
{
    Q_OBJECT

public:
    explicit LinearProgress(QWidget *parent = nullptr);

    // Nothing: the sweeping segment.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }
    bool isSweeping() const { return m_sweep.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();

    std::optional<double> m_value;
    qreal m_phase = 0;
    QVariantAnimation m_sweep;
};

} // namespace velmora
