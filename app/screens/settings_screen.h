#pragma once

#include "home_screen.h"

#include <QWidget>

namespace velmora {

// The application's settings over the root, opened from the home header. This build holds the
// profile header and the account section; the Arena call settings and the update check join it
// with their own work.
class SettingsScreen : public QWidget
{
    Q_OBJECT

public:
    SettingsScreen(HomeSettingsRequest request, QString platformHost, QWidget *parent = nullptr);

private:
    HomeSettingsRequest m_request;
};

} // namespace velmora
