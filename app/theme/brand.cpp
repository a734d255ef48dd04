/*
 * Derives the application's colours, palette and style sheet from a few fixed brand colours and
 * installs them. `theme` builds on `scheme`, so the palette and the style sheet share the same
 * roles, and `apply` hands the result to the running QApplication, which must already exist.
 * Calling `apply` again is cheap: the style is kept, and the font and sheet are set only when they
 * differ.
 */
#include "brand.h"

#include "brand_style.h"
#include "style_sheet.h"
#include "typography.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>

namespace velmora {

QColor Brand::at(QColor color, qreal opacity)
{
    // Replaces the colour's alpha instead of multiplying it; the clamp turns 1.2 into 1, as QColor
    // accepts only 0 to 1.
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

ColorScheme Brand::scheme()
{
    // The roles that are not fixed come from the navy seed, lifted towards the light text so the
    // containers stay in the same blue family.
    const auto blend = [](QColor from, QColor to, qreal amount) {
        // Moves each channel linearly: from 0.2 to 1.0 with amount 0.10 gives 0.28. Alpha is not
        // passed on, so the result is opaque.
        return QColor::fromRgbF(
            static_cast<float>(from.redF() + (to.redF() - from.redF()) * amount),
            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * amount),
            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * amount));
    };
    ColorScheme scheme;
    scheme.primary = gold;
    scheme.onPrimary = night;
    scheme.secondary = peach;
    scheme.surface = navy;
    scheme.onSurface = ice;
    scheme.onSurfaceVariant = lavender;
    // The larger share of light text makes the highest container stand out from the high one.
    scheme.surfaceContainerHigh = blend(navy, ice, 0.10);
    scheme.surfaceContainerHighest = blend(navy, ice, 0.16);
    scheme.primaryContainer = blend(navy, gold, 0.35);
    scheme.outline = blend(navy, lavender, 0.6);
    scheme.error = red;
    scheme.scrim = at(black, 0.54);
    return scheme;
}

Theme Brand::theme()
{
    const ColorScheme colors = scheme();
    QPalette palette;
    // Both groups get the same colours, so a window that loses focus does not change its look.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // Pages are transparent over the stage's backdrop; Window is what menus and tool tips
        // that live outside the stage fill with.
        palette.setColor(group, QPalette::Window, navy);
        palette.setColor(group, QPalette::WindowText, ice);
        palette.setColor(group, QPalette::Base, night);
        palette.setColor(group, QPalette::AlternateBase, colors.surfaceContainerHigh);
        palette.setColor(group, QPalette::Text, ice);
        palette.setColor(group, QPalette::PlaceholderText, lavender);
        palette.setColor(group, QPalette::Button, colors.surfaceContainerHigh);
        palette.setColor(group, QPalette::ButtonText, ice);
        palette.setColor(group, QPalette::BrightText, white);
        palette.setColor(group, QPalette::Highlight, gold);
        palette.setColor(group, QPalette::HighlightedText, night);
        palette.setColor(group, QPalette::Link, goldLight);
        palette.setColor(group, QPalette::LinkVisited, gold);
        // Tool tips invert the scheme, with dark text on a light ground.
        palette.setColor(group, QPalette::ToolTipBase, ice);
        palette.setColor(group, QPalette::ToolTipText, night);
        palette.setColor(group, QPalette::Light, colors.surfaceContainerHighest);
        palette.setColor(group, QPalette::Midlight, colors.surfaceContainerHigh);
        palette.setColor(group, QPalette::Mid, colors.outline);
        palette.setColor(group, QPalette::Dark, night);
        palette.setColor(group, QPalette::Shadow, black);
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, navy);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        // Translucent ice instead of a fixed grey, so disabled text fades towards whatever lies
        // behind it.
        palette.setColor(QPalette::Disabled, role, at(ice, 0.38));
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, night);
    palette.setColor(QPalette::Disabled, QPalette::Button, at(ice, 0.12));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, at(ice, 0.38));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, night);
    return Theme{colors, palette, brandStyleSheet(colors)};
}

void Brand::apply(const Theme &theme)
{
    // With a style sheet set, QApplication::style() is Qt's own wrapper, so remember ours.
    static QPointer<QStyle> installed;
    // QApplication owns the style and deletes it when another replaces it; the pointer then turns
    // null and the next call installs a new one.
    if (!installed) {
        installed = new BrandStyle;
        QApplication::setStyle(installed);
    }
    // Follows the style, because installing a style can bring in that style's standard palette.
    QApplication::setPalette(theme.palette);
    // The standard controls take their family from here, as the painted texts do.
    if (QApplication::font() != uiFont())
        QApplication::setFont(uiFont());
    // Setting a sheet makes Qt restyle all widgets, so an unchanged text is skipped.
    if (qApp->styleSheet() != theme.styleSheet)
        qApp->setStyleSheet(theme.styleSheet);
}

} // namespace velmora
