/*
 * Draws a filled box and a moving label around a QLineEdit that does the editing. Focus and text
 * changes both lead to followLabel, which takes m_lift to 0 or 1, at once or animated, and
 * paintEvent derives the label's size and place from it. There is no layout: arrange places the
 * edit and the trailing control by hand, on each resize and whenever that control is replaced.
 */
#include "text_field.h"

#include "icons.h"
#include "motion.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {
constexpr int kHeight = 56;
constexpr qreal kRadius = 14;
constexpr int kPadding = 16;
constexpr int kIconSize = 24;
constexpr qreal kRestLabelSize = 16;
constexpr qreal kFloatLabelSize = 12;
} // namespace

TextField::TextField(const QString &label, QWidget *parent, const QString &leadingIcon)
    : QWidget(parent)
    , m_label(label)
    , m_leadingIcon(leadingIcon)
    , m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("text_field"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    // Focus given to the field lands in the edit, so the code asks the edit whether it has the
    // focus.
    setFocusProxy(m_edit);
    m_edit->setProperty("embedded", true);
    m_edit->setFrame(false);
    m_edit->setFont(textFont(16));
    m_edit->setAccessibleName(label);
    m_edit->installEventFilter(this);
    m_liftAnimation.setDuration(150);
    m_liftAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_liftAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) {
                m_lift = value.toReal();
                update();
            });
    connect(m_edit, &QLineEdit::textChanged, this, &TextField::followLabel);
    m_lift = labelFloats() ? 1 : 0;
    arrange();
}

bool TextField::labelFloats() const
{
    return m_edit->hasFocus() || !m_edit->text().isEmpty();
}

void TextField::followLabel()
{
    const qreal target = labelFloats() ? 1 : 0;
    // The running check matters when the focus leaves just after it came: the lift may still be 0,
    // equal to the new target, while the animation is heading for 1.
    if (target == m_lift && m_liftAnimation.state() != QAbstractAnimation::Running)
        return;
    if (!isVisible() || Motion::reduced()) {
        m_liftAnimation.stop();
        m_lift = target;
        update();
        return;
    }
    m_liftAnimation.stop();
    // Starts from the current lift, so a label turned round at 0.6 moves back from there without a
    // jump.
    m_liftAnimation.setStartValue(m_lift);
    m_liftAnimation.setEndValue(target);
    m_liftAnimation.start();
}

// Null just removes the control. `widget` must not be the current one, which is deleted here.
void TextField::setTrailing(QWidget *widget)
{
    if (m_trailing)
        m_trailing->deleteLater();
    m_trailing = widget;
    if (widget) {
        widget->setParent(this);
        // A child added to a parent already on screen stays hidden until it is shown.
        widget->show();
    }
    arrange();
}

qreal TextField::textLeft() const
{
    // With an icon this is 12 + 24 + 16 = 52, otherwise 16.
    return m_leadingIcon.isEmpty() ? kPadding : 12 + kIconSize + 16;
}

void TextField::arrange()
{
    // In a field 280 wide, a trailing control 40 wide starts at 236 and the text ends at 232;
    // without one the text ends at 264.
    int right = width() - kPadding;
    if (m_trailing) {
        const QSize size = m_trailing->sizeHint();
        m_trailing->setGeometry(width() - 4 - size.width(), (height() - size.height()) / 2,
                                size.width(), size.height());
        right = m_trailing->x() - 4;
    }
    const int left = qRound(textLeft());
    // The text line sits under the floating label.
    m_edit->setGeometry(left, 24, std::max(0, right - left), 26);
}

QSize TextField::sizeHint() const
{
    return QSize(280, kHeight);
}

QSize TextField::minimumSizeHint() const
{
    return QSize(120, kHeight);
}

void TextField::resizeEvent(QResizeEvent *)
{
    arrange();
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    m_edit->setFocus(Qt::MouseFocusReason);
    event->accept();
}

bool TextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Qt switches the focus widget before it sends these events, so labelFloats already sees
        // the new state. The extra update redraws the outline when a filled field's label does not
        // move.
        followLabel();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the width of the 1.5 pen, so the outline is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, Brand::at(Brand::white, isEnabled() ? 0.07 : 0.04));
    if (m_edit->hasFocus()) {
        painter.setPen(QPen(Brand::gold, 1.5));
        painter.drawPath(shape);
    }
    const QColor muted = isEnabled() ? Brand::lavender : Brand::at(Brand::ice, 0.38);
    if (!m_leadingIcon.isEmpty())
        Icons::paint(painter, QRectF(12, 0, kIconSize, height()), m_leadingIcon, muted, kIconSize);

    // The label moves between resting in the middle and floating at the top, shrinking as it
    // goes.
    const qreal size = kRestLabelSize + (kFloatLabelSize - kRestLabelSize) * m_lift;
    // Halfway, at a lift of 0.5, the size is 14.
    const QFont font = textFont(size);
    const QFontMetricsF metrics(font);
    const qreal restBaseline = height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
    const qreal floatBaseline = 8 + metrics.ascent();
    const qreal baseline = restBaseline + (floatBaseline - restBaseline) * m_lift;
    // Measured to the edit's right edge, so a long label is cut short before it reaches the
    // trailing control.
    const qreal room = m_edit->geometry().right() - textLeft();
    painter.setFont(font);
    painter.setPen(muted);
    painter.drawText(QPointF(textLeft(), baseline),
                     metrics.elidedText(m_label, Qt::ElideRight, std::max<qreal>(0, room)));
}

} // namespace velmora
