#pragma once

#include "platform/app_version.h"

namespace velmora::test {

// The installed version as a test sets it.
class FixedAppVersion final : public AppVersion
{
public:
    QString text = QStringLiteral("2.0.8");
    QString version() const override { return text; }
    int buildNumber() const override { return 20008; }
};

} // namespace velmora::test
