#pragma once

#include "clock_dial.h"
#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>
#include <QTime>
#include <QWidget>

#include <optional>

class QAbstractButton;

namespace velmora {

class ScreenStack;

// The 24-hour time picker card: a help text, the hour and minute boxes and the dial. Digits typed
// into a box replace its value, Up and Down step it, Enter confirms.
class VELMORA_UI_EXPORT TimePickerDialog : public QWidget
{
    Q_OBJECT

public:
    TimePickerDialog(QTime initial, const QString &helpText, QWidget *parent = nullptr);

    QTime time() const { return QTime(m_hour, m_minute); }
    DialMode mode() const { return m_dial->mode(); }
    void setMode(DialMode mode);
    QAbstractButton *hourBox() const { return m_hourBox; }
    QAbstractButton *minuteBox() const { return m_minuteBox; }
    ClockDial *dial() const { return m_dial; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setValue(DialMode mode, int value);
    void typeDigit(int digit);
    void confirm();

    int m_hour;
    int m_minute;
    int m_typed = -1; // the first digit typed into the current box, until the second comes
    QAbstractButton *m_hourBox;
    QAbstractButton *m_minuteBox;
    ClockDial *m_dial;
};

// Opens the time picker over the current page; nothing when the user cancels.
QCoro::Task<std::optional<QTime>> showTimePicker(ScreenStack &stack, QTime initial,
                                                 QString helpText);

} // namespace velmora
