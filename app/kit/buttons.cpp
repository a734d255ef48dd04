/*
 * Creates push buttons whose look is chosen through the dynamic property "variant"; only the
 * cursor and the icon are set directly. A new variant needs its own case, or the property stays
 * unset.
 */
#include "buttons.h"

#include "icons.h"
#include "theme/brand.h"

namespace velmora {

QPushButton *makeButton(ButtonVariant variant, const QString &label, QWidget *parent,
                        QStringView icon)
{
    auto *button = new QPushButton(label, parent);
    switch (variant) {
    case ButtonVariant::filled:
        button->setProperty("variant", QStringLiteral("filled"));
        break;
    case ButtonVariant::outlined:
        button->setProperty("variant", QStringLiteral("outlined"));
        break;
    case ButtonVariant::text:
        button->setProperty("variant", QStringLiteral("text"));
        break;
    }
    button->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty()) {
        // The icon's colour is fixed here, so changing the property later doesn't recolour it.
        const QColor color = variant == ButtonVariant::filled ? Brand::night : Brand::gold;
        button->setIcon(Icons::buttonIcon(icon, color, Brand::at(Brand::ice, 0.38)));
        button->setIconSize(Icons::kButtonIconSize);
    }
    return button;
}

} // namespace velmora
