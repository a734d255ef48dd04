/*
 * Runs the platform simulator as a command-line program. The options are checked first, then the
 * signal handling is set up, the simulator is started, and its port and addresses are announced
 * before the event loop takes over. A termination signal travels from the handler through a socket
 * pair to a notifier in the loop, which quits it, so the code after exec can stop the simulator
 * and remove the port file. Exit status 2 means a bad port number and 1 a failed start or port
 * file.
 */
#include "sim/platform_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

using velmora::sim::PlatformSimulator;

namespace {

#ifdef Q_OS_UNIX
// End 0 is watched by the notifier and end 1 is written by the handler. The pair is global because
// a signal handler receives nothing but the signal number.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    // write is one of the few calls allowed inside a signal handler. Its result is stored just to
    // satisfy compilers that warn when it is ignored.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// A signal handler may do almost nothing; it wakes the event loop, which then quits normally so
// that the port file is removed and connections are closed.
void quitOnTerminationSignals(QCoreApplication &app)
{
    // Without the pair no handler is installed, so both signals keep their default action and end
    // the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The byte is never read, so the socket stays readable and the notifier would fire again
        // on every turn of the loop. Disabling it makes the quit happen once.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    // The handlers go in last, when the pair and the notifier exist; the handler thus never writes
    // to descriptor -1. SA_RESTART lets interrupted system calls carry on instead of failing with
    // EINTR.
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
#else
void quitOnTerminationSignals(QCoreApplication &) {}
#endif

// A negative field width pads on the right, so -32 left-aligns the e-mail in a column of 32
// characters. Longer values are not cut.
QString accountTable()
{
    QString table;
    for (const auto &account : velmora::sim::demoAccounts()) {
        table += QStringLiteral("  %1  %2  %3  (%4)\n")
                     .arg(account.email, -32)
                     .arg(account.password, -10)
                     .arg(account.role, -17)
                     .arg(account.name);
    }
    return table;
}

// QSaveFile writes to a temporary file and renames it in commit, so a script polling for the path
// finds the complete number or no new file at all.
bool writePortFile(const QString &path, quint16 port)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(port) + '\n');
    return file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-platform-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_SIM_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulates the Velmora platform server over HTTPS on 127.0.0.1."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataDirOption(
        QStringLiteral("data-dir"),
        QStringLiteral("Folder for the development authority and certificates."),
        QStringLiteral("DIR"));
    const QCommandLineOption portFileOption(
        QStringLiteral("port-file"), QStringLiteral("Write the port to this file once listening."),
        QStringLiteral("FILE"));
    const QCommandLineOption listOption(QStringLiteral("list-accounts"),
                                        QStringLiteral("Print the demo accounts and exit."));
    const QCommandLineOption largeDataOption(
        QStringLiteral("large-data"),
        QStringLiteral("Give every staff account 100 teams, the first with 500 children "
                       "(benchmarks)."));
    parser.addOptions({portOption, dataDirOption, portFileOption, listOption, largeDataOption});
    parser.process(app);

    if (parser.isSet(listOption)) {
        std::fputs(qUtf8Printable(accountTable()), stdout);
        return 0;
    }

    // Text such as "abc" or "-1" clears the flag. The range is checked before the cast to quint16
    // below, which would turn 65536 into 0 and so pick a free port.
    bool portIsNumber = false;
    const uint port = parser.value(portOption).toUInt(&portIsNumber);
    if (!portIsNumber || port > 65535) {
        std::fprintf(stderr, "velmora-platform-sim: --port needs a number from 0 to 65535\n");
        return 2;
    }
    const QString dataDir = parser.isSet(dataDirOption)
                                ? parser.value(dataDirOption)
                                : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    // Set up before the start, so a signal that arrives while the simulator is starting leaves its
    // byte in the pair and is acted on by the event loop.
    quitOnTerminationSignals(app);
    PlatformSimulator simulator;
    if (parser.isSet(largeDataOption))
        simulator.setLargeData({100, 500});
    if (!simulator.start(dataDir, quint16(port))) {
        std::fprintf(stderr, "velmora-platform-sim: %s\n", qUtf8Printable(simulator.errorString()));
        return 1;
    }
    const QString portFile = parser.value(portFileOption);
    // The port is asked from the simulator, since the option may have been 0. Writing after a
    // successful start means that the file's appearance tells a script the server is listening.
    if (!portFile.isEmpty() && !writePortFile(portFile, simulator.port())) {
        std::fprintf(stderr, "velmora-platform-sim: cannot write %s\n", qUtf8Printable(portFile));
        return 1;
    }

    std::fprintf(stderr,
                 "velmora-platform-sim: %s development authority %s\n"
                 "Demo accounts:\n%s"
                 "Control interface: %s/_sim/ (health, reset, fault, requests, calls, ...)\n",
                 simulator.caCreated() ? "created" : "reusing",
                 qUtf8Printable(QDir::toNativeSeparators(simulator.caCertificatePath())),
                 qUtf8Printable(accountTable()), qUtf8Printable(simulator.baseUrl().toString()));
    // The one line on stdout is what scripts wait for.
    std::printf("velmora-platform-sim %s ca=%s\n", qUtf8Printable(simulator.baseUrl().toString()),
                qUtf8Printable(simulator.caCertificatePath()));
    // Output to a pipe is held in a buffer, and exec does not return until the end. Without the
    // flush a waiting script would not see its line.
    std::fflush(stdout);
    std::fflush(stderr);

    const int status = app.exec();
    simulator.stop();
    if (!portFile.isEmpty())
        QFile::remove(portFile);
    std::fprintf(stderr, "velmora-platform-sim: stopped\n");
    return status;
}
