/*
 * Edits an hour and a minute as one dialog card and hands the result back through the route it
 * sits on. Clicks, dial picks and keys end in setMode() or setValue(), which keep the stored
 * numbers, the two boxes and the dial in step. Which half is being edited is kept in one place,
 * the dial's mode. Closing the route carries an empty QVariant or a QTime, and showTimePicker()
 * turns that into an optional.
 */
#include "time_picker.h"

#include "buttons.h"
#include "dialog.h"
#include "screen_stack.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Shows one two-digit number. It knows neither its range nor its half of the time; the picker
// wraps the value before passing it in.
class TimeBox final : public QAbstractButton
{
public:
    TimeBox(const QString &accessibleName, QWidget *parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        // Exclusivity works among siblings, so both boxes need the same parent: checking one then
        // unchecks the other.
        setAutoExclusive(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(accessibleName);
        setFixedSize(96, 80);
    }

    void setValue(int value)
    {
        setText(QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
        update();
    }

protected:
    // An ignored key event goes on to the parent widget, which is how digits and Enter reach the
    // picker. The base class would spend the arrows on moving between exclusive buttons.
    void keyPressEvent(QKeyEvent *event) override
    {
        // Digits and arrows belong to the picker, which edits the value; Space still clicks.
        if (event->key() == Qt::Key_Space)
            QAbstractButton::keyPressEvent(event);
        else
            event->ignore();
    }

    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme colors = Brand::scheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape,
                         isChecked() ? colors.primaryContainer : colors.surfaceContainerHighest);
        if (hasFocus()) {
            // A pen 2 wide lies half on each side of its path, so the inset of 1 keeps the ring
            // inside the widget.
            painter.setPen(QPen(colors.primary, 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
        }
        painter.setFont(textFont(48, 400));
        painter.setPen(isChecked() ? Brand::goldLight : colors.onSurface);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// An invalid initial time starts the picker at 00:00. The closing setMode() call runs before the
// card is visible, so it checks the hour box without taking focus.
TimePickerDialog::TimePickerDialog(QTime initial, const QString &helpText, QWidget *parent)
    : QWidget(parent)
    , m_hour(initial.isValid() ? initial.hour() : 0)
    , m_minute(initial.isValid() ? initial.minute() : 0)
    , m_hourBox(new TimeBox(QStringLiteral("Hour"), this))
    , m_minuteBox(new TimeBox(QStringLiteral("Minute"), this))
    , m_dial(new ClockDial(this))
{
    setObjectName(QStringLiteral("time_picker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(0);

    auto *help = new QLabel(helpText, this);
    help->setObjectName(QStringLiteral("time_picker_help"));
    help->setFont(textFont(12, 600, 0.5));
    help->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::lavender.name()));
    layout->addWidget(help);
    layout->addSpacing(20);

    m_hourBox->setObjectName(QStringLiteral("time_picker_hour"));
    m_minuteBox->setObjectName(QStringLiteral("time_picker_minute"));
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(0);
    boxes->addStretch(1);
    boxes->addWidget(m_hourBox);
    auto *colon = new QLabel(QStringLiteral(":"), this);
    colon->setFont(textFont(48));
    colon->setAlignment(Qt::AlignCenter);
    colon->setFixedWidth(24);
    boxes->addWidget(colon);
    boxes->addWidget(m_minuteBox);
    boxes->addStretch(1);
    layout->addLayout(boxes);
    layout->addSpacing(28);
    layout->addWidget(m_dial, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    // The one word of the picker a Romanian reader would otherwise meet in English.
    QPushButton *cancel = textButton(QStringLiteral("Anulează"), this);
    cancel->setObjectName(QStringLiteral("time_picker_cancel"));
    QPushButton *ok = textButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("time_picker_ok"));
    actions->addWidget(cancel);
    actions->addWidget(ok);
    layout->addLayout(actions);

    connect(cancel, &QPushButton::clicked, this,
            [this] { ScreenStack::closeRouteOf(this, QVariant()); });
    connect(ok, &QPushButton::clicked, this, &TimePickerDialog::confirm);
    connect(m_hourBox, &QAbstractButton::clicked, this, [this] { setMode(DialMode::hours); });
    connect(m_minuteBox, &QAbstractButton::clicked, this, [this] { setMode(DialMode::minutes); });
    connect(m_dial, &ClockDial::valuePicked, this,
            [this](int value) { setValue(m_dial->mode(), value); });
    // Letting go of the dial on an hour leads on to the minutes; on a minute nothing more happens,
    // and OK or Enter has to confirm.
    connect(m_dial, &ClockDial::pickFinished, this, [this] {
        if (m_dial->mode() == DialMode::hours)
            setMode(DialMode::minutes);
    });

    // The casts hold because the initialiser list creates both boxes as TimeBox. Their texts are
    // filled here since setMode() passes a value to the dial alone.
    static_cast<TimeBox *>(m_hourBox)->setValue(m_hour);
    static_cast<TimeBox *>(m_minuteBox)->setValue(m_minute);
    setMode(DialMode::hours);
}

QSize TimePickerDialog::sizeHint() const
{
    return QSize(328, layout()->sizeHint().height());
}

// Also forgets a half-typed number: after a 1 in the hours and a switch to the minutes, a 5 starts
// a new minute.
void TimePickerDialog::setMode(DialMode mode)
{
    m_typed = -1;
    m_dial->setMode(mode);
    m_dial->setValue(mode == DialMode::hours ? m_hour : m_minute);
    QAbstractButton *box = mode == DialMode::hours ? m_hourBox : m_minuteBox;
    box->setChecked(true);
    if (!box->hasFocus() && isVisible())
        box->setFocus(Qt::OtherFocusReason);
}

// Wraps instead of clamping. C++ keeps the sign in %, hence the added 24: -1 gives 23 and 24 gives
// 0. A minute stepped past 59 returns to 0 and leaves the hour as it was.
void TimePickerDialog::setValue(DialMode mode, int value)
{
    if (mode == DialMode::hours) {
        m_hour = (value % 24 + 24) % 24;
        static_cast<TimeBox *>(m_hourBox)->setValue(m_hour);
    } else {
        m_minute = (value % 60 + 60) % 60;
        static_cast<TimeBox *>(m_minuteBox)->setValue(m_minute);
    }
    if (m_dial->mode() == mode)
        m_dial->setValue(mode == DialMode::hours ? m_hour : m_minute);
}

// Applies the first digit at once, so confirming after one digit works. In the hours 1 then 9
// gives 19, while 2 then 7 would be 27 and leaves 7. A first 9 can't begin a two-digit hour, so it
// is final and moves on to the minutes.
void TimePickerDialog::typeDigit(int digit)
{
    const DialMode mode = m_dial->mode();
    const int limit = mode == DialMode::hours ? 2 : 5; // the largest first digit of two
    if (m_typed < 0) {
        setValue(mode, digit);
        if (digit > limit) {
            if (mode == DialMode::hours)
                setMode(DialMode::minutes);
            return;
        }
        m_typed = digit;
        return;
    }
    const int both = m_typed * 10 + digit;
    const int maximum = mode == DialMode::hours ? 23 : 59;
    setValue(mode, both <= maximum ? both : digit);
    // Minutes stay current after two digits, so the reset has to happen here: typing 3, 0, 4, 5
    // gives 30 and then 45.
    m_typed = -1;
    if (mode == DialMode::hours)
        setMode(DialMode::minutes);
}

void TimePickerDialog::confirm()
{
    ScreenStack::closeRouteOf(this, QVariant::fromValue(time()));
}

void TimePickerDialog::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const DialMode mode = m_dial->mode();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        typeDigit(key - Qt::Key_0);
    } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // Stepping ends a half-typed number, or the next digit would be joined to the digit from
        // before the step.
        m_typed = -1;
        const int step = key == Qt::Key_Up ? 1 : -1;
        setValue(mode, (mode == DialMode::hours ? m_hour : m_minute) + step);
    } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
        setMode(key == Qt::Key_Left ? DialMode::hours : DialMode::minutes);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        confirm();
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TimePickerDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 28, 28);
    painter.fillPath(shape, Brand::navy);
}

QCoro::Task<std::optional<QTime>> showTimePicker(ScreenStack &stack, QTime initial,
                                                 QString helpText)
{
    auto *picker = new TimePickerDialog(initial, helpText);
    const QVariant answer = co_await showDialog(stack, picker, true);
    // An empty answer fails the first test. The second is needed because canConvert() looks at the
    // type alone, and a convertible value can still yield an invalid time.
    if (!answer.canConvert<QTime>() || !answer.toTime().isValid())
        co_return std::nullopt;
    co_return answer.toTime();
}

} // namespace velmora
