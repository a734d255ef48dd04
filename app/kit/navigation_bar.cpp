/*
 * Draws and drives a row or column of exclusive destination buttons. setDestinations builds one
 * child button per entry, and a click goes through setCurrentIndex before destinationSelected
 * tells the outside. The checked state, focus and badge live in the buttons, which hand them to
 * paintNavigationDestination at each repaint. NavigationBar itself paints the background and the
 * rail's edge, and arrange() places the buttons when the list, the size or the rail mode changes.
 */
#include "navigation_bar.h"

#include "icon_button.h"
#include "icons.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QPainter>

namespace velmora {

namespace {

constexpr int kBarHeight = 80;
// A rail's destination: the bar's pill and label, with room between them.
constexpr int kRailItemHeight = 76;
constexpr int kRailTop = 12;

class DestinationButton final : public QAbstractButton
{
public:
    DestinationButton(NavigationDestination destination, QWidget *parent)
        : QAbstractButton(parent)
        , m_destination(std::move(destination))
    {
        // Auto-exclusive buttons under one parent uncheck each other, so checking the new one is
        // enough; a click on the checked one leaves it checked.
        setCheckable(true);
        setAutoExclusive(true);
        // A click does not take the focus, so the focus ring does not appear from using the mouse.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_destination.label);
        setText(m_destination.label);
    }

    void setBadge(int count)
    {
        m_badge = count;
        update();
    }
    int badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintNavigationDestination(painter, rect(), m_destination, isChecked(), m_badge,
                                   hasFocus());
    }

private:
    NavigationDestination m_destination;
    int m_badge = 0;
};

} // namespace

void paintNavigationDestination(QPainter &painter, const QRectF &box,
                                const NavigationDestination &destination, bool selected, int badge,
                                bool focused)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // In a box 96 wide and 80 high the pill runs from x 16 to 80 and y 12 to 44, and the label
    // below it from y 48 to 66, which also fits a rail item's 76.
    const QRectF pill(box.center().x() - 32, box.top() + 12, 64, 32);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::at(Brand::gold, 0.22));
        painter.drawRoundedRect(pill, 16, 16);
    }
    if (focused) {
        painter.setPen(QPen(Brand::gold, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill.adjusted(-2, -2, 2, 2), 18, 18);
    }
    const QColor color = selected ? Brand::goldLight : Brand::lavender;
    Icons::paint(painter, pill, selected ? destination.selectedIcon : destination.icon, color, 24);
    if (badge > 0)
        paintBadge(painter, QPointF(pill.center().x() + 12, pill.center().y() - 12), badge,
                   Brand::red);
    painter.setFont(textFont(12, selected ? 700 : 500));
    painter.setPen(color);
    painter.drawText(QRectF(box.left(), pill.bottom() + 4, box.width(), 18),
                     Qt::AlignHCenter | Qt::AlignTop, destination.label);
    painter.restore();
}

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navigation_bar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NavigationBar::setDestinations(const QList<NavigationDestination> &destinations)
{
    // Deletes at once, so pointers from button() end here, and badges go with their buttons.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < destinations.size(); ++i) {
        auto *button = new DestinationButton(destinations[i], this);
        button->show();
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            setCurrentIndex(i);
            emit destinationSelected(i);
        });
        m_buttons.append(button);
    }
    // Keeps the selection where it can: index 4 with three destinations becomes 2. An empty list
    // gives 0, which setCurrentIndex turns away.
    setCurrentIndex(std::clamp(m_current, 0, std::max(0, count() - 1)));
    arrange();
}

void NavigationBar::setRail(bool rail)
{
    if (rail == m_rail)
        return;
    m_rail = rail;
    setSizePolicy(rail ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                  rail ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    updateGeometry();
    arrange();
    update();
}

void NavigationBar::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    m_current = index;
    // setChecked does not emit clicked, so a selection made from code sends no
    // destinationSelected.
    m_buttons[index]->setChecked(true);
}

void NavigationBar::setBadge(int index, int count)
{
    // The cast holds because setDestinations is the one place that fills m_buttons.
    if (index >= 0 && index < this->count())
        static_cast<DestinationButton *>(m_buttons[index])->setBadge(count);
}

QAbstractButton *NavigationBar::button(int index) const
{
    return index >= 0 && index < count() ? m_buttons[index] : nullptr;
}

QSize NavigationBar::sizeHint() const
{
    if (m_rail)
        return QSize(kRailWidth, kRailTop + std::max(1, count()) * kRailItemHeight);
    return QSize(std::max(1, count()) * 96, kBarHeight);
}

void NavigationBar::arrange()
{
    if (m_buttons.isEmpty())
        return;
    if (m_rail) {
        for (int i = 0; i < count(); ++i)
            m_buttons[i]->setGeometry(0, kRailTop + i * kRailItemHeight, width(), kRailItemHeight);
        return;
    }
    // Rounding the shared edges, not the widths, leaves no gap or overlap: width 100 with three
    // buttons gives edges 0, 33, 67 and 100.
    const qreal share = static_cast<qreal>(width()) / count();
    for (int i = 0; i < count(); ++i) {
        const int left = qRound(share * i);
        const int right = qRound(share * (i + 1));
        m_buttons[i]->setGeometry(left, 0, right - left, height());
    }
}

void NavigationBar::resizeEvent(QResizeEvent *)
{
    arrange();
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Brand::at(Brand::night, 0.92));
    if (m_rail) {
        // The rail's edge against the page.
        painter.fillRect(QRect(width() - 1, 0, 1, height()), Brand::at(Brand::lavender, 0.12));
    }
}

} // namespace velmora
