#include "host_process.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

namespace velmora {

namespace {

const std::atomic<int> *g_crashLog = nullptr;

void writeText(int descriptor, const char *text)
{
    // Nothing else can be done about a failed write in a dying process.
    [[maybe_unused]] const ssize_t written = write(descriptor, text, std::strlen(text));
}

// Only what is safe in a signal handler: no allocation, no locks, no formatting library.
void onFatalSignal(int signal)
{
    const int descriptor = g_crashLog ? g_crashLog->load() : -1;
    if (descriptor >= 0) {
        char number[4] = {};
        int digits = signal >= 10 ? 2 : 1;
        for (int index = digits - 1, rest = signal; index >= 0; --index, rest /= 10)
            number[index] = static_cast<char>('0' + rest % 10);
        writeText(descriptor, "velmora: the program crashed: signal ");
        writeText(descriptor, number);
        writeText(descriptor, " (SIG");
        writeText(descriptor, sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
        writeText(descriptor, ")\n");
        void *frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), descriptor);
    }
    // SA_RESETHAND put the default action back: the same signal ends the process as before.
    raise(signal);
}

} // namespace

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

bool recordFatalSignals(const std::atomic<int> &logDescriptor)
{
    g_crashLog = &logDescriptor;
    // backtrace() loads its unwinder on first use, which must not happen in the handler.
    void *frame = nullptr;
    backtrace(&frame, 1);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    bool all = true;
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        all = sigaction(signal, &action, nullptr) == 0 && all;
    return all;
}

} // namespace velmora
