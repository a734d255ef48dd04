#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace velmora {

// The 3-pixel bar across the top of a loading page, on a transparent track: it sweeps while the
// progress is still unknown (0) and fills up to the progress otherwise.
class LoadBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 3;

    explicit LoadBar(QWidget *parent = nullptr);

    // 0..1; at 1 the bar goes away.
    void setProgress(qreal progress);
    qreal progress() const { return m_progress; }
    bool isIndeterminate() const { return m_progress <= 0; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_progress = 0;
    qreal m_phase = 0;
    QVariantAnimation m_sweep;
};

} // namespace velmora
