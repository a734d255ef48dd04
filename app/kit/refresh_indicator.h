#pragma once

#include "progress_spinner.h"
#include "velmora_ui_export.h"

#include <QVariantAnimation>
#include <QWidget>

namespace velmora {

// The round badge that follows a pull and spins while a refresh runs: a navy disc with the
// gold arc (stroke 2.5).
class VELMORA_UI_EXPORT RefreshIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit RefreshIndicator(QWidget *parent = nullptr);

    // The arc for a pull that has gone `progress` of the way (0..1).
    void setProgress(qreal progress);
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spin.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_progress = 0;
    qreal m_phase = 0;
    bool m_spinning = false;
    QVariantAnimation m_spin;
};

} // namespace velmora
