/*
 * Builds dialog cards and shows them on a screen stack. AlertDialog puts title, text, content and
 * buttons in one vertical layout; a button from addAction closes the dialog's route with its
 * result, which showDialog awaits and returns, and askYesNo reduces that to a bool. The width
 * decides whether the buttons stand in a row or a pile, so fitActions has to run before the height
 * is measured.
 */
#include "dialog.h"

#include "screen_stack.h"
#include "text_block.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {
constexpr int kPadding = 24;
constexpr int kDefaultWidth = 360;
} // namespace

AlertDialog::AlertDialog(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_layout(new QVBoxLayout(this))
    , m_actions(new QHBoxLayout)
    , m_background(Brand::navy)
{
    setObjectName(QStringLiteral("alert_dialog"));
    setAccessibleName(title);
    m_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_layout->setSpacing(16);
    if (!title.isEmpty()) {
        m_titleBlock =
            new TextBlock(title, TextBlockStyle{textFont(22, 700), Brand::ice, 1.25, 0}, this);
        m_titleBlock->setObjectName(QStringLiteral("dialog_title"));
        m_layout->addWidget(m_titleBlock);
    }
    m_actions->setSpacing(8);
    // The stretch comes first and pushes the buttons to the end of the row.
    m_actions->addStretch(1);
    m_layout->addSpacing(8);
    m_layout->addLayout(m_actions);
}

// The first call creates the block right below the title, or at the top without one, so it lands
// above the content even when setContent ran earlier. Later calls only change its text.
void AlertDialog::setText(const QString &text)
{
    if (!m_text) {
        m_text = new TextBlock(text, TextBlockStyle{textFont(14), Brand::lavender, 1.45, 0}, this);
        m_text->setObjectName(QStringLiteral("dialog_text"));
        m_layout->insertWidget(m_titleBlock ? 1 : 0, m_text);
    } else {
        m_text->setText(text);
    }
}

void AlertDialog::setContent(QWidget *content)
{
    // The dialog gives up its former content, so callers must not keep using it.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    // Finds the last block above the content: the text, else the title at 0, else -1 for none.
    // With both present the text is at 1 and the content goes in at 2, still above the buttons.
    const int textIndex = m_text ? m_layout->indexOf(m_text) : (m_titleBlock ? 0 : -1);
    m_layout->insertWidget(textIndex + 1, content);
}

QPushButton *AlertDialog::addAction(const QString &label, ButtonVariant variant, QVariant result)
{
    QPushButton *button = addButton(label, variant);
    connect(button, &QPushButton::clicked, this,
            [this, result] { ScreenStack::closeRouteOf(this, result); });
    return button;
}

QPushButton *AlertDialog::addButton(const QString &label, ButtonVariant variant)
{
    QPushButton *button = makeButton(variant, label, this);
    // The first filled action is what Enter does.
    if (variant == ButtonVariant::filled && !m_hasDefault) {
        button->setDefault(true);
        m_hasDefault = true;
    }
    m_actions->addWidget(button);
    return button;
}

void AlertDialog::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void AlertDialog::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void AlertDialog::setContentWidth(int width)
{
    m_contentWidth = width;
    updateGeometry();
}

QSize AlertDialog::sizeHint() const
{
    const int inner = m_contentWidth > 0 ? m_contentWidth : kDefaultWidth;
    // The wider of content and buttons wins: with the default 360 and a button row of 420 the
    // dialog asks for 420 + 48 = 468, just enough to keep the buttons side by side.
    const int width = std::max(inner, actionsRowWidth()) + 2 * kPadding;
    return QSize(width, heightForWidth(width));
}

int AlertDialog::heightForWidth(int width) const
{
    // Stacked buttons are taller, so their direction must be set for this width before the layout
    // is asked. This changes m_actions although the method is const; resizeEvent sets it again for
    // the real width.
    fitActions(width);
    return m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width)
                                         : m_layout->sizeHint().height();
}

int AlertDialog::actionsRowWidth() const
{
    int row = 0;
    int buttons = 0;
    for (int index = 0; index < m_actions->count(); ++index) {
        // The stretch has no widget and is passed over. isHidden is used, not isVisible, because
        // the size is also asked before the dialog is shown, when no button is visible yet.
        if (QWidget *button = m_actions->itemAt(index)->widget(); button && !button->isHidden()) {
            row += button->sizeHint().width();
            ++buttons;
        }
    }
    // Buttons of 100 and 120 give 220 + 8 = 228; with no button the max keeps the gaps at 0.
    return row + std::max(0, buttons - 1) * m_actions->spacing();
}

void AlertDialog::fitActions(int width) const
{
    // Side by side while the labels fit whole; else one under another, the full width each, so
    // that no label is ever cut (a narrow window, a long label).
    const bool stacked = actionsRowWidth() > width - 2 * kPadding;
    // A row of 228 fits from a width of 276 on. BottomToTop puts the button added last on top, so
    // in askYesNo the yes button stands above the no button.
    const QBoxLayout::Direction direction =
        stacked ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight;
    if (m_actions->direction() != direction)
        m_actions->setDirection(direction);
}

void AlertDialog::resizeEvent(QResizeEvent *event)
{
    fitActions(width());
    QWidget::resizeEvent(event);
}

void AlertDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(shape, m_background);
}

QCoro::Task<QVariant> showDialog(ScreenStack &stack, QWidget *content, bool dismissible)
{
    co_return co_await stack.showModal(content, ScreenStack::RouteKind::dialog, dismissible);
}

QCoro::Task<bool> askYesNo(ScreenStack &stack, QString title, QString text, QString noLabel,
                           QString yesLabel, QColor background)
{
    auto *dialog = new AlertDialog(title);
    dialog->setText(text);
    // The default colour is invalid and leaves the dialog's own background.
    if (background.isValid())
        dialog->setBackground(background);
    dialog->addAction(noLabel, ButtonVariant::text, false)
        ->setObjectName(QStringLiteral("dialog_no"));
    dialog->addAction(yesLabel, ButtonVariant::filled, true)
        ->setObjectName(QStringLiteral("dialog_yes"));
    const QVariant answer = co_await showDialog(stack, dialog, true);
    // Only a bool that is true counts as yes; a QVariant of another type, or an empty one, is a
    // no.
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

} // namespace velmora
