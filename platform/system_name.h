#pragma once

#include <QString>

namespace velmora {

// The operating system as the platform's requests name it: the server picks the installer and
// the call delivery by it.
inline QString systemName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

} // namespace velmora
