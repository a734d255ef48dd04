/*
 * Paints a rounded translucent card and, when it was given an action, lets mouse, keyboard and
 * assistive technology trigger it. Each of these routes ends in tap(), which decides whether the
 * action may run. Presses also start two animations that write into m_ripple, and paintEvent draws
 * that state together with hover and focus. Whether a card is tappable is settled at construction
 * by m_onTap; setTapEnabled only suspends it.
 */
#include "glass_card.h"

#include "kit/motion.h"
#include "theme/brand.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// A tappable card is a button to assistive technology, named by its label. A plain card keeps
// the default of any container: no role of its own and no name.
class CardAccessible final : public QAccessibleWidget
{
public:
    explicit CardAccessible(GlassCard *card)
        : QAccessibleWidget(card, QAccessible::Button)
    {}

    QString text(QAccessible::Text kind) const override
    {
        // The cast holds because cardFactory builds this interface for nothing but a GlassCard.
        if (kind == QAccessible::Name)
            return static_cast<const GlassCard *>(widget())->semanticLabel();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    // The call is queued so that the assistive client gets its answer before the action runs,
    // which may close the page. It goes by name, so tapFromAssistant must stay invokable and keep
    // that name.
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            QMetaObject::invokeMethod(widget(), "tapFromAssistant", Qt::QueuedConnection);
    }
};

// Qt asks with the class name of the object and then with those of its base classes, so a subclass
// such as EmptyState arrives here too. Returning null for a plain card lets the search go on to
// the default interface.
QAccessibleInterface *cardFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("velmora::GlassCard") || !object || !object->isWidgetType())
        return nullptr;
    auto *card = static_cast<GlassCard *>(object);
    return card->isTappable() ? new CardAccessible(card) : nullptr;
}

} // namespace

void paintGlassCard(QPainter &painter, const QRectF &box, const GlassCardStyle &style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the 1-pixel pen covers exactly the outermost pixel row: a line centred
    // on 0.5 spans 0 to 1. On the box edge itself, half of it would be cut off.
    const QRectF edge = box.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(edge, style.radius, style.radius);
    if (style.gradient) {
        // The copy is forced to object mode so that its 0..1 coordinates stretch over the card
        // whatever mode the caller left set.
        QLinearGradient fill = *style.gradient;
        fill.setCoordinateMode(QGradient::ObjectMode);
        painter.fillPath(shape, fill);
    } else {
        painter.fillPath(shape, Brand::at(Brand::white, 0.065));
    }
    painter.setPen(QPen(Brand::at(Brand::white, 0.09), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

void paintRipple(QPainter &painter, const QRectF &box, qreal radius, const Ripple &ripple)
{
    if (ripple.fade <= 0)
        return;
    // The circle reaches the farthest corner from the press.
    qreal reach = 0;
    for (const QPointF &corner :
         {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
        reach = std::max(
            reach, std::hypot(corner.x() - ripple.centre.x(), corner.y() - ripple.centre.y()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    // Without the clip the circle would spill over the rounded corners.
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::at(Brand::white, 0.12 * ripple.fade));
    // The circle starts at a fifth of its reach. Pressed in the corner of a 300 by 400 card, the
    // reach is 500 and the radius runs from 100 to 500, which covers the whole card.
    const qreal grown = reach * (0.2 + 0.8 * ripple.progress);
    painter.drawEllipse(ripple.centre, grown, grown);
    painter.restore();
}

GlassCard::GlassCard(QWidget *child, QMargins inset, std::function<void()> onTap,
                     const QString &semanticLabel, std::optional<QLinearGradient> gradient,
                     QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_onTap(std::move(onTap))
    , m_semanticLabel(semanticLabel)
{
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first card and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(cardFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("glass_card"));
    m_style.gradient = std::move(gradient);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset);
    layout->setSpacing(0);
    // Adding the child to the layout makes the card its parent and owner. m_child is a QPointer,
    // so child() turns null if the widget is deleted earlier.
    if (child)
        layout->addWidget(child);
    if (isTappable()) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    } else {
        setFocusPolicy(Qt::NoFocus);
    }

    m_grow.setStartValue(0.0);
    m_grow.setEndValue(1.0);
    m_grow.setDuration(300);
    m_grow.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_ripple.progress = value.toReal();
        update();
    });
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    m_fade.setDuration(250);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_ripple.fade = value.toReal();
        update();
    });
    // Stopping a fade midway does not emit finished, so a ripple that is replaced by a new press
    // cannot switch the new one off.
    connect(&m_fade, &QAbstractAnimation::finished, this, [this] {
        m_rippling = false;
        update();
    });
}

// From (0, 0) to (1, 1) the colours run from the top left to the bottom right corner, at whatever
// size the card has.
QLinearGradient GlassCard::gradient(QPointF from, const QColor &start, QPointF to,
                                    const QColor &end)
{
    QLinearGradient gradient(from, to);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    return gradient;
}

void GlassCard::setTapEnabled(bool enabled)
{
    m_tapEnabled = enabled;
    // A plain card must keep its lack of focus, hence the test. A new focus policy does not take
    // focus away from a card that already has it, so paintEvent and keyPressEvent check
    // m_tapEnabled as well.
    if (isTappable()) {
        setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    update();
}

void GlassCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF box = rect();
    paintGlassCard(painter, box, m_style);
    if (!isTappable())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_style.radius, m_style.radius);
    // The focus shows when it came from the keyboard; a click or the window opening needs no
    // outline.
    const bool focusShown = hasFocus() && m_keyboardFocus && m_tapEnabled;
    // Focus outweighs hover, so a card with both gets the stronger tint.
    if (m_tapEnabled && (m_hovered || focusShown))
        painter.fillPath(shape, Brand::at(Brand::white, focusShown ? 0.08 : 0.04));
    // The ripple goes over the tint and under the focus outline. The child widget is painted after
    // this event, so all three stay behind the content.
    if (m_rippling)
        paintRipple(painter, box, m_style.radius, m_ripple);
    if (focusShown) {
        painter.setPen(QPen(Brand::gold, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), m_style.radius,
                                m_style.radius);
    }
}

void GlassCard::startRipple(const QPointF &centre)
{
    if (Motion::reduced())
        return;
    // A fade still running from the last press would overwrite the full opacity set on the next
    // line.
    m_fade.stop();
    m_ripple = Ripple{centre, 0, 1};
    m_rippling = true;
    m_grow.start();
}

void GlassCard::releaseRipple()
{
    // With reduced motion no ripple was started, so there is nothing to fade.
    if (!m_rippling)
        return;
    m_fade.start();
}

void GlassCard::tap()
{
    // The test is repeated here because a queued call from assistive technology, or the release of
    // an earlier press, can arrive after taps were suspended.
    if (!isTappable() || !m_tapEnabled)
        return;
    // The action may close the page this card is on; keep a copy while it runs.
    const std::function<void()> action = m_onTap;
    emit tapped();
    // The card may be gone once this returns, so no member may be touched after it. For the same
    // reason the event handlers finish their own work before they call tap().
    action();
}

void GlassCard::tapFromAssistant()
{
    tap();
}

void GlassCard::mousePressEvent(QMouseEvent *event)
{
    if (!isTappable() || !m_tapEnabled || event->button() != Qt::LeftButton) {
        // An ignored event travels on to the parent widget, so a plain card does not swallow
        // clicks.
        event->ignore();
        return;
    }
    m_pressed = true;
    startRipple(event->position());
    event->accept();
}

void GlassCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a press this card accepted counts.
    if (!m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    releaseRipple();
    event->accept();
    // Letting go outside the card cancels the tap, though the ripple still fades.
    if (rect().contains(event->position().toPoint()))
        tap();
}

void GlassCard::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (isTappable() && m_tapEnabled &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // A key has no position and its release is not handled, so the ripple starts in the middle
        // and fades while it grows.
        startRipple(rect().center());
        releaseRipple();
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GlassCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    if (isTappable())
        update();
    QWidget::enterEvent(event);
}

void GlassCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    if (isTappable())
        update();
    QWidget::leaveEvent(event);
}

void GlassCard::focusInEvent(QFocusEvent *event)
{
    // Any other reason, such as a click or the window becoming active, clears the flag and with it
    // the outline.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason ||
                      event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void GlassCard::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

} // namespace velmora
