#pragma once

#include "platform/app_version.h"

namespace velmora {

// The version the build was made with.
class BuildAppVersion final : public AppVersion
{
public:
    QString version() const override;
    int buildNumber() const override;
};

} // namespace velmora
