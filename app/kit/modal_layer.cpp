/*
 * Paints a scrim over its whole area and places a dialog or sheet on it. One animation takes
 * m_appearance from 0 to 1 through setAppearance(), which darkens the scrim and fades the dialog
 * in or slides the sheet up. place() derives the content's geometry from the layer's size and
 * m_appearance, and runs again on each step, resize and layout request. The layer does not close
 * itself: a press outside the content only emits scrimPressed(). The content is held by a QPointer
 * and checked before use, as it may be deleted first.
 */
#include "modal_layer.h"

#include "motion.h"
#include "theme/brand.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace velmora {

namespace {
constexpr int kDialogInsetX = 40;
constexpr int kDialogInsetY = 24;
constexpr int kDialogMinWidth = 280;
constexpr int kSheetMaxWidth = 640;
} // namespace

ModalLayer::ModalLayer(QWidget *content, ScreenStack::RouteKind kind, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_kind(kind)
{
    setObjectName(kind == ScreenStack::RouteKind::sheet ? QStringLiteral("modal_sheet_layer")
                                                        : QStringLiteral("modal_dialog_layer"));
    setFocusPolicy(Qt::ClickFocus);
    content->setParent(this);
    // Changing the parent hides a widget, so it has to be shown again.
    content->show();
    const bool sheet = kind == ScreenStack::RouteKind::sheet;
    m_appear.setStartValue(0.0);
    m_appear.setEndValue(1.0);
    m_appear.setDuration(sheet ? 250 : 150);
    m_appear.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_appear, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setAppearance(value.toReal()); });
    if (Motion::reduced()) {
        setAppearance(1);
    } else {
        if (!sheet) {
            // Starts fully transparent, so the dialog cannot flash up before the first step. The
            // content owns the effect once it is set.
            auto *fade = new QGraphicsOpacityEffect(content);
            fade->setOpacity(0);
            content->setGraphicsEffect(fade);
        }
        setAppearance(0);
        m_appear.start();
    }
}

void ModalLayer::setAppearance(qreal value)
{
    m_appearance = value;
    if (m_content && m_kind == ScreenStack::RouteKind::dialog) {
        // Setting a null effect at the end deletes this one, so the cast gives null from then on
        // and the block is skipped.
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_content->graphicsEffect())) {
            if (value >= 1)
                m_content->setGraphicsEffect(nullptr); // nothing to blend once it is in
            else
                fade->setOpacity(value);
        }
    }
    place();
    update();
}

bool ModalLayer::event(QEvent *event)
{
    // The content sits in no layout, so a change of its size hint arrives here and has to be
    // applied by hand.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

void ModalLayer::place()
{
    if (!m_content)
        return;
    const QRect area = rect();
    // Wrapped text needs a height that depends on the width, so both branches settle the width
    // first.
    const auto heightFor = [this](int width) {
        return m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                              : m_content->sizeHint().height();
    };
    if (m_kind == ScreenStack::RouteKind::sheet) {
        const int width = std::min(area.width(), kSheetMaxWidth);
        // At most 9/16 of the layer: 450 px of 800.
        const int height = std::min(heightFor(width), area.height() * 9 / 16);
        // bottom() is the last row inside the area, hence the + 1. In an 800 px layer a 400 px
        // sheet has its top at 800, then 600 at half way and 400 at the end.
        const int top = area.bottom() + 1 - qRound(height * m_appearance);
        m_content->setGeometry((area.width() - width) / 2, top, width, height);
        return;
    }
    const QRect room = area.adjusted(kDialogInsetX, kDialogInsetY, -kDialogInsetX, -kDialogInsetY);
    // The lower bound shrinks with the room because std::clamp() needs it to be no greater than
    // the upper one: a 300 px layer leaves 220, and both bounds become 220.
    const int width = std::clamp(m_content->sizeHint().width(),
                                 std::min(kDialogMinWidth, room.width()), room.width());
    const int height = std::min(heightFor(width), room.height());
    m_content->setGeometry(room.left() + (room.width() - width) / 2,
                           room.top() + (room.height() - height) / 2, width, height);
}

void ModalLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor scrim = Brand::scheme().scrim;
    // Scales the scheme's own alpha, so the scrim darkens in step with the content.
    scrim.setAlphaF(static_cast<float>(scrim.alphaF() * m_appearance));
    painter.fillRect(rect(), scrim);
}

void ModalLayer::mousePressEvent(QMouseEvent *event)
{
    if (m_content && !m_content->geometry().contains(event->position().toPoint()))
        emit scrimPressed();
    // Accepted inside and outside the content, so that a press does not travel on to the parent.
    event->accept();
}

void ModalLayer::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, so that one is ignored; with another modifier,
    // such as Ctrl, the key goes to the base class.
    if (!enter || !m_content || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Enter presses the button that has the keyboard, else the dialog's default one.
    auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    // The focused button counts only if it lies inside the content; a disabled one leaves Enter to
    // the default button.
    if (focused && m_content->isAncestorOf(focused) && focused->isEnabled()) {
        focused->click();
        event->accept();
        return;
    }
    const QList<QPushButton *> buttons = m_content->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        // Visibility is asked relative to the content, so a button hidden within it is passed
        // over.
        if (button->isDefault() && button->isVisibleTo(m_content) && button->isEnabled()) {
            button->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void ModalLayer::resizeEvent(QResizeEvent *)
{
    place();
}

} // namespace velmora
