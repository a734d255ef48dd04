#pragma once

#include "velmora_ui_export.h"

#include <QList>
#include <QWidget>

#include <algorithm>

namespace velmora {

// Cards in a grid: 4 columns above 900 logical pixels of width, 3 above 600, else 2; cards 168
// high, 12 apart both ways, flowing left to right in the order given.
class VELMORA_UI_EXPORT ActionGrid : public QWidget
{
    Q_OBJECT

public:
    explicit ActionGrid(const QList<QWidget *> &cards, QWidget *parent = nullptr);

    // On a desktop-wide column the cards stand four in a row, but never in more columns than
    // there are cards (two at least).
    static int columnsFor(int width, qsizetype cards = 4)
    {
        const int byWidth = width > 900 ? 4 : width > 600 ? 3 : 2;
        return std::clamp(static_cast<int>(cards), 2, byWidth);
    }
    int columns() const { return columnsFor(width(), m_cards.size()); }
    const QList<QWidget *> &cards() const { return m_cards; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr int kCardHeight = 168;
    static constexpr int kGap = 12;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> m_cards;
};

} // namespace velmora
