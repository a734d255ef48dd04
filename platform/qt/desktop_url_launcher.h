/*
 * Declares the URL launcher that works through Qt's desktop services.
 */
#pragma once

#include "platform/url_launcher.h"

namespace velmora {

class DesktopUrlLauncher final : public UrlLauncher
{
public:
    QCoro::Task<bool> open(QUrl url) override;
};

} // namespace velmora
