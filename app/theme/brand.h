#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace velmora {

// The colour roles that controls read; the ones not set by the palette are derived from the navy
// seed, so every colour on screen still comes from the constants below.
struct ColorScheme
{
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor primaryContainer;
    QColor outline;
    QColor error;
    QColor scrim;

    bool operator==(const ColorScheme &) const = default;
};

// What the application frame installs: the palette of the standard controls, the colour roles of
// the toolkit's own controls and the style sheet built from the constants.
struct Theme
{
    ColorScheme scheme;
    QPalette palette;
    QString styleSheet;

    bool operator==(const Theme &other) const
    {
        return scheme == other.scheme && palette == other.palette && styleSheet == other.styleSheet;
    }
};

// The one dark look of the application.
class Brand
{
public:
    static constexpr QColor night{0x07, 0x0B, 0x33};
    static constexpr QColor navy{0x0D, 0x14, 0x60};
    static constexpr QColor royal{0x1C, 0x25, 0x85};
    static constexpr QColor gold{0xF6, 0xA8, 0x21};
    static constexpr QColor goldLight{0xFF, 0xD2, 0x7A};
    static constexpr QColor peach{0xF0, 0xB0, 0x8A};
    static constexpr QColor ice{0xEF, 0xF1, 0xFF};
    static constexpr QColor lavender{0x9A, 0xA3, 0xD9};
    static constexpr QColor red{0xE3, 0x20, 0x0F};
    static constexpr QColor green{0x3D, 0xD6, 0x8C};
    static constexpr QColor amber{0xFF, 0xB5, 0x47};
    static constexpr QColor teal{0x2E, 0xB8, 0xA6};
    static constexpr QColor violet{0x7B, 0x61, 0xFF};
    static constexpr QColor white{0xFF, 0xFF, 0xFF};
    static constexpr QColor black{0x00, 0x00, 0x00};

    // `color` with an opacity between 0 and 1 ("white at 6 %" is at(white, 0.06)).
    static QColor at(QColor color, qreal opacity);

    static ColorScheme scheme();
    // Every call gives an equal theme.
    static Theme theme();
    // Installs the theme on the running application: style, palette and style sheet.
    static void apply(const Theme &theme);
};

} // namespace velmora
