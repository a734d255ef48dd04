/*
 * Lays a fixed list of cards out in equal columns, with the height following from the width.
 * columnsFor gives the column count both for heightForWidth and for the placement in resizeEvent,
 * and the two agree only while both use it.
 */
#include "action_grid.h"

namespace velmora {

ActionGrid::ActionGrid(const QList<QWidget *> &cards, QWidget *parent)
    : QWidget(parent)
    , m_cards(cards)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget *card : m_cards)
        card->setParent(this);
}

int ActionGrid::heightForWidth(int width) const
{
    const int columns = columnsFor(width, m_cards.size());
    // Rounds up: 5 cards in 3 columns give (5 + 2) / 3 = 2 rows. No cards give 0 rows, as columns
    // is at least two.
    const int rows = (static_cast<int>(m_cards.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * kCardHeight + (rows - 1) * kGap;
}

QSize ActionGrid::sizeHint() const
{
    const int width = 2 * 180 + kGap;
    return {width, heightForWidth(width)};
}

void ActionGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int columns = this->columns();
    const qreal cardWidth = (width() - (columns - 1) * kGap) / qreal(columns);
    for (int index = 0; index < m_cards.size(); ++index) {
        const int column = index % columns;
        const int row = index / columns;
        // Both edges are rounded from exact positions, so errors don't add up along a row: at
        // width 401 two cards span 0 to 195 and 207 to 401.
        const int left = qRound(column * (cardWidth + kGap));
        const int right = qRound(column * (cardWidth + kGap) + cardWidth);
        m_cards.at(index)->setGeometry(left, row * (kCardHeight + kGap), right - left, kCardHeight);
    }
    // The height depends on the columns, which depend on the width just given.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

} // namespace velmora
