#pragma once

#include <QList>
#include <QWidget>

namespace velmora {

// Cards in a grid: 3 columns above 600 logical pixels of width, else 2; cards 168 high, 12 apart
// both ways, flowing left to right in the order given.
class ActionGrid : public QWidget
{
    Q_OBJECT

public:
    explicit ActionGrid(const QList<QWidget *> &cards, QWidget *parent = nullptr);

    static int columnsFor(int width) { return width > 600 ? 3 : 2; }
    int columns() const { return columnsFor(width()); }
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
