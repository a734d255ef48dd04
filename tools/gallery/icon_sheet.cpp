/*
 * Draws a contact sheet of the icons named in a text file, with the names the icon font lacks in
 * red. iconSheet reads the names, works out how tall the grid must be and passes an IconGrid to
 * the Shooter, which saves the painted result.
 */
#include "gallery.h"

#include "kit/icons.h"
#include "theme/brand.h"
#include "theme/typography.h"

#include <QFile>
#include <QPainter>
#include <QTextStream>

namespace gallery {

using namespace velmora;

namespace {

class IconGrid final : public QWidget
{
public:
    explicit IconGrid(QStringList names)
        : m_names(std::move(names))
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Brand::night);
        constexpr int cellWidth = 150;
        constexpr int cellHeight = 64;
        // At least one column, since a widget narrower than a cell would otherwise cause a
        // division by zero below.
        const int columns = std::max(1, width() / cellWidth);
        for (int i = 0; i < m_names.size(); ++i) {
            // Filled row by row: with 6 columns, icon 7 lands in column 1 of row 1, at 150,64.
            const QRect cell((i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth,
                             cellHeight);
            const QString &name = m_names[i];
            const QColor color = Icons::inFont(name) ? Brand::goldLight : Brand::red;
            Icons::paint(painter, QRectF(cell.left(), cell.top() + 6, cellWidth, 30), name, color,
                         28);
            painter.setFont(textFont(10));
            painter.setPen(Icons::inFont(name) ? Brand::lavender : Brand::red);
            painter.drawText(QRect(cell.left(), cell.top() + 40, cellWidth, 20), Qt::AlignHCenter,
                             name);
        }
    }

private:
    QStringList m_names;
};

} // namespace

void iconSheet(Shooter &shooter, const QString &namesFile)
{
    QFile file(namesFile);
    QStringList names;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            // Blank lines and # comments are skipped. Only the text before the first space counts
            // as the name.
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
                names.append(line.section(QLatin1Char(' '), 0, 0));
        }
    }
    // Rounds up: 13 names give 18 / 6 = 3 rows and a height of 200. The 6 is 900 / 150, so it
    // depends on the picture's width and the cell's. An unreadable file gives no rows and a strip
    // 8 high.
    const int rows = (static_cast<int>(names.size()) + 5) / 6;
    shooter.shoot(new IconGrid(names), QSize(900, rows * 64 + 8), QStringLiteral("icons"));
}

} // namespace gallery
