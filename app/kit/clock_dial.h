#pragma once

#include "velmora_ui_export.h"

#include <QWidget>

class QPainter;

namespace velmora {

enum class DialMode
{
    hours,
    minutes
};

// One frame of the 24-hour dial: hours 0..11 on the outer ring and 12..23 on the inner one, or
// the minutes in steps of five; the gold hand points at `value`.
void paintClockDial(QPainter &painter, const QRectF &box, DialMode mode, int value);
// The value under `point` on a dial drawn in `box`.
int clockDialValueAt(const QRectF &box, DialMode mode, const QPointF &point);

// The round dial of the time picker; clicking or dragging on it picks a value.
class VELMORA_UI_EXPORT ClockDial : public QWidget
{
    Q_OBJECT

public:
    explicit ClockDial(QWidget *parent = nullptr);

    void setMode(DialMode mode);
    DialMode mode() const { return m_mode; }
    void setValue(int value);
    int value() const { return m_value; }

    QSize sizeHint() const override { return QSize(256, 256); }

signals:
    void valuePicked(int value);
    // The press that picked it has ended: an hour picked this way moves on to the minutes.
    void pickFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF dialBox() const;
    void pickAt(const QPointF &point);

    DialMode m_mode = DialMode::hours;
    int m_value = 0;
};

} // namespace velmora
