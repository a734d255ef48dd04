#include "host_process.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

namespace velmora {

void attachToConsole() {}

bool startedHidden(int argc, char **argv)
{
    QByteArray line;
    for (int i = 0; i < argc; ++i) {
        if (i)
            line += ' ';
        line += argv[i];
    }
    return line.contains("--hidden");
}

QString launcherPath(const QString &programPath)
{
    const QFileInfo program(programPath);
    QDir folder = program.absoluteDir();
    if (program.fileName() != QLatin1String("vel_mora") ||
        folder.dirName() != QLatin1String("velmora") || !folder.cdUp() ||
        folder.dirName() != QLatin1String("lib") || !folder.cdUp())
        return programPath;
    const QString link = folder.filePath(QStringLiteral("bin/velmora"));
    const QString target = QFileInfo(link).canonicalFilePath();
    if (target.isEmpty() || target != program.canonicalFilePath())
        return programPath;
    return link;
}

bool followSystemTitleBarTheme(quintptr)
{
    return false;
}

bool trustAuthorityInSystemStore(const QList<QByteArray> &)
{
    return true;
}

} // namespace velmora
