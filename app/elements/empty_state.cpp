/*
 * Builds the panel shown in place of content: an icon, a heading, a message and an optional action
 * in one centred column inside a glass card. The column is assembled first because the card's base
 * constructor needs it, and the message is later found again by its object name. A helper can put
 * the panel in the middle of a page of its own.
 */
#include "empty_state.h"

#include "kit/icon_view.h"
#include "kit/text_block.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QVBoxLayout>

namespace velmora {

namespace {

QWidget *column(const QString &icon, const QString &title, const QString &message, QWidget *action)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Centred when the panel is given more height than it needs.
    layout->addStretch(1);
    auto *iconView = new IconView(icon, 44, Brand::lavender, content);
    iconView->setObjectName(QStringLiteral("empty_state_icon"));
    // The icon keeps its own width and is centred, while the texts below are added without an
    // alignment so they get the full width to wrap in.
    layout->addWidget(iconView, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    auto *heading = new TextBlock(
        title, TextBlockStyle{textFont(17, 800), Brand::ice, 0, 0, Qt::AlignHCenter}, content);
    heading->setObjectName(QStringLiteral("empty_state_title"));
    layout->addWidget(heading);
    layout->addSpacing(6);
    auto *text = new TextBlock(
        message, TextBlockStyle{textFont(14), Brand::lavender, 1.35, 0, Qt::AlignHCenter}, content);
    // setMessage() looks the block up by this name, so the two strings must stay equal.
    text->setObjectName(QStringLiteral("empty_state_message"));
    layout->addWidget(text);
    // Without an action its 16-pixel gap is left out too, so the column ends at the message.
    if (action) {
        layout->addSpacing(16);
        layout->addWidget(action, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return content;
}

} // namespace

EmptyState::EmptyState(const QString &icon, const QString &title, const QString &message,
                       QWidget *action, QWidget *parent)
    : GlassCard(column(icon, title, message, action), QMargins(24, 24, 24, 24), {}, {}, {}, parent)
    , m_title(title)
    , m_message(message)
    , m_action(action)
{
    setObjectName(QStringLiteral("empty_state"));
}

// The layout makes the panel a child of the new page. The page itself has no parent, so the caller
// must give it one or delete it.
QWidget *standAlone(EmptyState *panel)
{
    panel->setMaximumWidth(EmptyState::kMaxWidth);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

void EmptyState::setMessage(const QString &message)
{
    m_message = message;
    // The search goes through nested children, which is needed because the block sits inside the
    // column.
    if (auto *text = findChild<TextBlock *>(QStringLiteral("empty_state_message")))
        text->setText(message);
}

} // namespace velmora
