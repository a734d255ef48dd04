#pragma once

#include <QPushButton>
#include <QStringView>

namespace velmora {

enum class ButtonVariant
{
    filled,
    outlined,
    text
};

// A push button in one of the theme's looks, with an optional Material icon before the label.
QPushButton *makeButton(ButtonVariant variant, const QString &label, QWidget *parent = nullptr,
                        QStringView icon = {});

inline QPushButton *filledButton(const QString &label, QWidget *parent = nullptr,
                                 QStringView icon = {})
{
    return makeButton(ButtonVariant::filled, label, parent, icon);
}

inline QPushButton *outlinedButton(const QString &label, QWidget *parent = nullptr,
                                   QStringView icon = {})
{
    return makeButton(ButtonVariant::outlined, label, parent, icon);
}

inline QPushButton *textButton(const QString &label, QWidget *parent = nullptr,
                               QStringView icon = {})
{
    return makeButton(ButtonVariant::text, label, parent, icon);
}

} // namespace velmora
