#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QSize>
#include <QString>

class QPainter;

namespace velmora {

// Material icons by name, drawn from the icon font embedded in the program.
class Icons
{
public:
    // Variant names ("home_outlined", "bolt_rounded") give the glyph of their base name; a name
    // the font lacks gives its stand-in, and an unknown one a question mark in a circle.
    static char32_t codePoint(QStringView name);
    // Whether the font draws `name` itself (directly or as a variant), without a stand-in.
    static bool inFont(QStringView name);
    static QString glyph(QStringView name);

    // The icon font at `pixelSize`, which is also the size of the drawn pictogram.
    static QFont font(qreal pixelSize);
    static QString family();

    // Draws the icon, `size` pixels square, centred in `box`.
    static void paint(QPainter &painter, const QRectF &box, QStringView name, const QColor &color,
                      qreal size);
    // A QIcon for buttons and menus; the disabled mode uses `disabledColor` when it is valid.
    static QIcon icon(QStringView name, const QColor &color, const QColor &disabledColor = {});
    // A button's icon: an 18 px glyph and room after it, so that with the style's own spacing
    // the label starts 8 px after the glyph. Buttons set kButtonIconSize as their icon size.
    static constexpr QSize kButtonIconSize{22, 18};
    static QIcon buttonIcon(QStringView name, const QColor &color,
                            const QColor &disabledColor = {});
};

} // namespace velmora
