#include "private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace velmora {

QString privateFolder(const QString &base, const QString &name)
{
    if (base.isEmpty())
        return {};
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
#ifdef Q_OS_UNIX
    const uint user = ::getuid();
    const QString path = QDir(base).filePath(name + QLatin1Char('-') + QString::number(user));
#else
    const QString path = QDir(base).filePath(name);
#endif
    QDir().mkpath(base);
    QDir().mkdir(path, ownerOnly);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return {};
#ifdef Q_OS_UNIX
    if (info.ownerId() != user || !QFile::setPermissions(path, ownerOnly))
        return {};
#endif
    return path;
}

} // namespace velmora
