#include "host_process.h"

#include <QByteArray>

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

bool followSystemTitleBarTheme(quintptr)
{
    return false;
}

bool trustAuthorityInSystemStore(const QList<QByteArray> &)
{
    return true;
}

} // namespace velmora
