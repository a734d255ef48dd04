/*
 * Answers the version and build number from macros fixed when the program is compiled.
 */
#include "build_app_version.h"

#include "platform/velmora_version.h"

namespace velmora {

QString BuildAppVersion::version() const
{
    return QStringLiteral(VELMORA_VERSION);
}

int BuildAppVersion::buildNumber() const
{
    return VELMORA_BUILD_NUMBER;
}

} // namespace velmora
