/*
 * Turns a colour scheme into one long style sheet for the standard Qt widgets. Each block of rules
 * is a template whose numbered places are filled with colours written out by cssColor, and the
 * blocks are appended to one string. Their order is part of the result, because of two rules with
 * equally specific selectors the later one wins. Sizes, paddings and fonts are fixed in the
 * templates, while colours come from the scheme passed in or straight from the Brand constants.
 */
#include "style_sheet.h"

namespace velmora {

// The alpha is written as a whole number from 0 to 255, a form that Qt style sheets accept, and
// not as the fraction from 0 to 1 of web CSS. Brand::gold, for instance, becomes "rgba(246, 168,
// 33, 255)".
QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString brandStyleSheet(const ColorScheme &colors)
{
    const auto c = [](const QColor &color) { return cssColor(color); };
    // Both disabled colours are based on Brand::ice and not on the scheme, so a different scheme
    // leaves them unchanged.
    const QString disabledFill = c(Brand::at(Brand::ice, 0.12));
    const QString disabledText = c(Brand::at(Brand::ice, 0.38));
    // Hover and press lay the label colour over the fill, as state layers of 8 and 12 %.
    const auto layer = [](QColor base, QColor over, qreal amount) {
        // Each channel moves from base towards over by the given share: 0.5 under 1.0 at 0.12
        // gives 0.56. The result keeps the alpha of base, so a filled button stays as opaque as
        // its fill. Text and outlined buttons have no fill to mix with and use a translucent
        // primary instead.
        return QColor::fromRgbF(
            static_cast<float>(base.redF() + (over.redF() - base.redF()) * amount),
            static_cast<float>(base.greenF() + (over.greenF() - base.greenF()) * amount),
            static_cast<float>(base.blueF() + (over.blueF() - base.blueF()) * amount),
            base.alphaF());
    };

    // A state rule such as QPushButton:hover and a variant rule such as
    // QPushButton[variant="filled"] are equally specific, so only their order decides between
    // them. Moving the plain button rules below the variants would, for example, make a hovered
    // filled button lose its mixed fill.
    QString sheet;
    // Text buttons, also the look of a button nobody gave a variant; first, so that the
    // variants below win over its state rules.
    sheet +=
        QStringLiteral("QPushButton { background-color: transparent; color: %1;"
                       " border: 1px solid transparent; border-radius: 18px; padding: 9px 11px;"
                       " font-size: 14px; font-weight: 600; }"
                       "QPushButton:hover { background-color: %2; }"
                       "QPushButton:pressed { background-color: %3; }"
                       "QPushButton:focus { border-color: %4; }"
                       "QPushButton:disabled { color: %5; }")
            .arg(c(colors.primary), c(Brand::at(colors.primary, 0.08)),
                 c(Brand::at(colors.primary, 0.12)), c(Brand::at(colors.primary, 0.5)),
                 disabledText);
    // Filled buttons: the action colour. The 2-pixel border is transparent until the button has
    // the keyboard focus, so focusing does not move the label.
    sheet += QStringLiteral(
                 "QPushButton[variant=\"filled\"] { background-color: %1; color: %2;"
                 " border: 2px solid transparent; border-radius: 14px; padding: 12px 20px;"
                 " font-size: 16px; font-weight: 800; }"
                 "QPushButton[variant=\"filled\"]:hover { background-color: %3; }"
                 "QPushButton[variant=\"filled\"]:pressed { background-color: %4; }"
                 "QPushButton[variant=\"filled\"]:focus { border-color: %5; }"
                 "QPushButton[variant=\"filled\"]:disabled { background-color: %6; color: %7; }")
                 .arg(c(colors.primary), c(colors.onPrimary),
                      c(layer(colors.primary, colors.onPrimary, 0.08)),
                      c(layer(colors.primary, colors.onPrimary, 0.12)), c(Brand::goldLight),
                      disabledFill, disabledText);
    // Outlined buttons keep a 1-pixel border in every state and change only its colour, so the
    // label stays in place. The %1 colour serves both the label and the focused border. Border and
    // padding add up to 10 pixels above and below, as on text buttons, but to 24 pixels at the
    // sides instead of 12.
    sheet += QStringLiteral(
                 "QPushButton[variant=\"outlined\"] { background-color: transparent; color: %1;"
                 " border: 1px solid %2; border-radius: 18px; padding: 9px 23px;"
                 " font-size: 14px; font-weight: 600; }"
                 "QPushButton[variant=\"outlined\"]:hover { background-color: %3; }"
                 "QPushButton[variant=\"outlined\"]:pressed { background-color: %4; }"
                 "QPushButton[variant=\"outlined\"]:focus { border-color: %1; }"
                 "QPushButton[variant=\"outlined\"]:disabled { color: %5; border-color: %6; }")
                 .arg(c(colors.primary), c(colors.outline), c(Brand::at(colors.primary, 0.08)),
                      c(Brand::at(colors.primary, 0.12)), disabledText, disabledFill);
    // Text fields: filled, no outline at rest, the gold outline when focused.
    sheet +=
        QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 2px solid transparent;"
                       " border-radius: 14px; padding: 12px 12px; font-size: 16px;"
                       " selection-background-color: %3; selection-color: %4; }"
                       "QLineEdit:focus { border-color: %3; }"
                       "QLineEdit:disabled { color: %5; }"
                       "QLineEdit[embedded=\"true\"] { background-color: transparent; border: none;"
                       " border-radius: 0px; padding: 0px; }")
            .arg(c(Brand::at(Brand::white, 0.07)), c(colors.onSurface), c(colors.primary),
                 c(colors.onPrimary), disabledText);
    // There is no rule for the indicator, which leaves its drawing to the underlying style, where
    // BrandStyle paints the box. The spacing repeats the 12 pixels that BrandStyle reports for
    // PM_CheckBoxLabelSpacing.
    sheet += QStringLiteral("QCheckBox { color: %1; spacing: 12px; font-size: 15px; }"
                            "QCheckBox:disabled { color: %2; }")
                 .arg(c(colors.onSurface), disabledText);
    // Linear progress: a thin gold bar on a faint gold track.
    sheet += QStringLiteral(
                 "QProgressBar { background-color: %1; border: none; border-radius: 2px;"
                 " min-height: 4px; max-height: 4px; color: transparent; text-align: center; }"
                 "QProgressBar::chunk { background-color: %2; border-radius: 2px; }")
                 .arg(c(Brand::at(colors.primary, 0.22)), c(colors.primary));
    // Pages and lists are transparent over the stage's backdrop.
    sheet +=
        QStringLiteral("QScrollArea { background: transparent; border: none; }"
                       "QScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; }"
                       "QScrollArea > QWidget > QWidget { background: transparent; }");
    // The zero-sized add-line and sub-line remove the arrow buttons, and the empty pages leave
    // just the handle visible. The 32-pixel minimum keeps the handle large enough to grab when the
    // content is very long.
    sheet += QStringLiteral(
                 "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
                 "QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }"
                 "QScrollBar::handle { background: %1; border-radius: 2px; }"
                 "QScrollBar::handle:hover { background: %2; }"
                 "QScrollBar::handle:vertical { min-height: 32px; }"
                 "QScrollBar::handle:horizontal { min-width: 32px; }"
                 "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
                 "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                 .arg(c(Brand::at(Brand::lavender, 0.35)), c(Brand::at(Brand::lavender, 0.6)));
    // Tooltips swap the usual roles: the colour that is text elsewhere becomes the background,
    // with night as the text on it.
    sheet += QStringLiteral("QToolTip { background-color: %1; color: %2; border: none;"
                            " padding: 6px 8px; font-size: 12px; }")
                 .arg(c(colors.onSurface), c(Brand::night));
    // The item padding runs top, right, bottom, left, so the wider 28 pixels are on the right. The
    // selection colour is translucent and tints the menu's own background.
    sheet += QStringLiteral(
                 "QMenu { background-color: %1; color: %2; border: 1px solid %3; padding: 6px; }"
                 "QMenu::item { padding: 8px 28px 8px 16px; border-radius: 6px; }"
                 "QMenu::item:selected { background-color: %4; }"
                 "QMenu::separator { height: 1px; background: %5; margin: 6px 8px; }")
                 .arg(c(colors.surface), c(colors.onSurface), c(colors.outline),
                      c(Brand::at(Brand::white, 0.08)), c(Brand::at(Brand::white, 0.07)));
    // The colours are now plain text in the sheet, so a changed scheme takes effect only through a
    // new call and a newly installed sheet.
    return sheet;
}

} // namespace velmora
