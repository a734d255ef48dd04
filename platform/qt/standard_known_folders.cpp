/*
 * Asks Qt for both folders at each call; the application's one depends on the names set on
 * QCoreApplication.
 */
#include "standard_known_folders.h"

#include <QStandardPaths>

namespace velmora {

QString StandardKnownFolders::applicationSupport() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString StandardKnownFolders::temporary() const
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

} // namespace velmora
