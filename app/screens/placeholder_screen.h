#pragma once

#include "velmora_ui_export.h"

#include <QWidget>

namespace velmora {

// Stands in for a screen whose work has not landed yet, and says so.
class VELMORA_UI_EXPORT PlaceholderScreen : public QWidget
{
    Q_OBJECT

public:
    PlaceholderScreen(const QString &screenName, const QString &title, QWidget *parent = nullptr);
};

} // namespace velmora
