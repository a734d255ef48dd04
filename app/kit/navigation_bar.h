#pragma once

#include "velmora_ui_export.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

class QPainter;

namespace velmora {

struct NavigationDestination
{
    QString icon;         // when not selected
    QString selectedIcon; // when selected
    QString label;
};

// One destination as drawn in the bar, testable into an image.
void paintNavigationDestination(QPainter &painter, const QRectF &box,
                                const NavigationDestination &destination, bool selected, int badge,
                                bool focused);

// The bottom navigation bar: night blue at 92 %, a gold pill behind the selected icon. On a wide
// window it stands as a rail down the left edge, the same destinations one under another.
class VELMORA_UI_EXPORT NavigationBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRailWidth = 96;

    explicit NavigationBar(QWidget *parent = nullptr);

    void setRail(bool rail);
    bool isRail() const { return m_rail; }

    void setDestinations(const QList<NavigationDestination> &destinations);
    int count() const { return static_cast<int>(m_buttons.size()); }
    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    // A count badge on a destination's icon, shown only above 0.
    void setBadge(int index, int count);
    QAbstractButton *button(int index) const;

    QSize sizeHint() const override;

signals:
    // Also when the current destination is chosen again.
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QList<QAbstractButton *> m_buttons;
    int m_current = 0;
    bool m_rail = false;
};

} // namespace velmora
