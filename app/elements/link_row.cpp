/*
 * Provides a clickable row with an icon, a title, a subtitle and a trailing element, and groups
 * such rows under a heading. Clicks and keys are handled by QAbstractButton; the setters store a
 * value and request a repaint, and paintEvent places everything by hand from those fields. The
 * spinner alone is a child widget, made when a row first becomes busy. Its position and the
 * painted trailing icon follow the same right margin, so the numbers in both places belong
 * together.
 */
#include "link_row.h"

#include "kit/card.h"
#include "kit/icons.h"
#include "kit/progress_spinner.h"
#include "kit/text_block.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

LinkRow::LinkRow(const QString &icon, const QString &title, const QString &subtitle,
                 QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_subtitle(subtitle)
{
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The fixed vertical policy holds the row at the height from sizeHint, while its width follows
    // the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize LinkRow::sizeHint() const
{
    return {320, 66};
}

void LinkRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // A pressed row gets the stronger tint even when the pointer has left it.
    if (m_hovered || isDown()) {
        painter.fillRect(box, Brand::at(Brand::white, isDown() ? 0.08 : 0.04));
    }
    if (hasFocus()) {
        painter.setPen(QPen(Brand::at(Brand::goldLight, 0.7), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 10, 10);
    }
    Icons::paint(painter, QRectF(16, 0, 24, box.height()), m_icon, Brand::goldLight, 24);
    // This width stays reserved when there is no trailing icon or the spinner stands in for it, so
    // the title does not shift or get cut differently. A trailing text replaces it with its own
    // measured width and takes precedence over the icon.
    qreal trailingWidth = 24;
    if (!m_trailingText.isEmpty()) {
        const QFont valueFont = textFont(15, 800);
        trailingWidth = QFontMetricsF(valueFont).horizontalAdvance(m_trailingText);
        painter.setFont(valueFont);
        painter.setPen(Brand::goldLight);
        painter.drawText(QRectF(box.width() - 16 - trailingWidth, 0, trailingWidth, box.height()),
                         Qt::AlignRight | Qt::AlignVCenter, m_trailingText);
    } else if (!m_trailing.isEmpty() && !isBusy()) {
        Icons::paint(painter, QRectF(box.width() - 16 - 24, 0, 24, box.height()), m_trailing,
                     Brand::lavender, 24);
    }

    const qreal left = 16 + 24 + 16;
    // A row 320 wide with a 24-pixel trailing slot leaves 320 - 56 - 16 - 24 - 8 = 216 for the
    // texts, which are elided beyond that.
    const qreal width = box.width() - left - 16 - trailingWidth - 8;
    const QFont titleFont = textFont(15, m_titleWeight);
    const QFont subtitleFont = textFont(12.5);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // Without a subtitle only the title's height counts, so the title sits in the vertical centre.
    const qreal total =
        titleMetrics.height() + (m_subtitle.isEmpty() ? 0 : 2 + subtitleMetrics.height());
    qreal top = (box.height() - total) / 2;
    painter.setFont(titleFont);
    painter.setPen(m_titleColor);
    painter.drawText(QRectF(left, top, width, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text(), Qt::ElideRight, width));
    top += titleMetrics.height() + 2;
    painter.setFont(subtitleFont);
    painter.setPen(Brand::lavender);
    painter.drawText(QRectF(left, top, width, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, width));
}

void LinkRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LinkRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LinkRow::resizeEvent(QResizeEvent *event)
{
    // No layout manages the spinner, so it must be moved with the right edge: in a row of 320 by
    // 66 it lands at (284, 23).
    if (m_spinner)
        m_spinner->move(width() - 16 - 20, (height() - 20) / 2);
    QAbstractButton::resizeEvent(event);
}

void LinkRow::setTrailingText(const QString &text)
{
    m_trailingText = text;
    update();
}

bool LinkRow::isBusy() const
{
    // isHidden tells whether the spinner itself was hidden. isVisible would also be false while
    // the row's page is not showing, and a busy row would then count as idle.
    return m_spinner && !m_spinner->isHidden();
}

void LinkRow::setBusy(bool busy)
{
    if (!m_spinner) {
        // A row that was never busy returns here, so its enabled state is left alone.
        if (!busy)
            return;
        m_spinner = new ProgressSpinner(20, 2.5, Brand::goldLight, this);
        m_spinner->setObjectName(QStringLiteral("link_row_spinner"));
        m_spinner->move(width() - 16 - 20, (height() - 20) / 2);
    }
    m_spinner->setVisible(busy);
    // Disabling the row blocks clicks while it is busy. Ending the busy state enables it whatever
    // it was before, so a caller that wants it disabled must say so again afterwards.
    setEnabled(!busy);
    update();
}

void LinkRow::setSubtitle(const QString &subtitle)
{
    m_subtitle = subtitle;
    // The accessible description must follow the painted subtitle. The layout needs no notice,
    // because the size hint does not depend on the text.
    setAccessibleDescription(subtitle);
    update();
}

void LinkRow::setTitleStyle(const QColor &color, int weight)
{
    m_titleColor = color;
    m_titleWeight = weight;
    update();
}

void LinkRow::setTrailingIcon(const QString &icon)
{
    m_trailing = icon;
    update();
}

QWidget *linkDivider()
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("link_divider"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    // The rule finds the line by its object name, so the two must match.
    line->setStyleSheet(QStringLiteral("#link_divider { background: rgba(255,255,255,18); }"));
    return line;
}

QWidget *linkSection(const QString &title, const QList<QWidget *> &rows)
{
    // The section is returned without a parent; the caller owns it until it is placed in a layout.
    auto *group = new QWidget;
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 18, 0, 0);
    layout->setSpacing(8);
    auto *heading = textBlock(title.toUpper(), 12, 800, Brand::lavender, 1);
    // This is a copy, so the wider letter spacing takes effect only through setStyle.
    TextBlockStyle style = heading->style();
    style.font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    heading->setStyle(style);
    layout->addWidget(heading);
    auto *card = new Card(QMargins(0, 4, 0, 4), nullptr, Brand::navy);
    card->contentLayout()->setSpacing(0);
    // Dividers go between rows only: three rows get two, and a single row gets none. An empty list
    // leaves the heading above a card without rows.
    for (int index = 0; index < rows.size(); ++index) {
        if (index > 0)
            card->contentLayout()->addWidget(linkDivider());
        card->contentLayout()->addWidget(rows.at(index));
    }
    layout->addWidget(card);
    return group;
}

} // namespace velmora
