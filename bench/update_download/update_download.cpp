// One installer download from the platform simulator, as the update dialog runs it: wall time,
// throughput, the process's CPU time, and what hashing the same bytes costs on its own, as a
// share of the download. Run through bench/update_download.sh.
#include "services/update_download.h"
#include "core/app_config.h"
#include "services/zelk_updater.h"
#include "update_fixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include <sys/resource.h>

#include <cstdio>

using namespace velmora;

namespace {

// Adds user and system time over all threads of the process, so the difference between two calls
// also counts work done off the main thread.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &value) {
        return double(value.tv_sec) + double(value.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Hashing `size` bytes in the download's chunk size, with nothing else going on.
template<class Feed> double hashSeconds(qint64 size, Feed feed)
{
    // Allocated and filled before the timer starts, so neither cost enters the measurement.
    const QByteArray chunk(256 * 1024, 'v');
    QElapsedTimer timer;
    timer.start();
    // The last call gets only what is left: 600000 bytes are fed as 262144, 262144 and 75712. A
    // size of zero or less feeds nothing.
    for (qint64 done = 0; done < size; done += chunk.size())
        feed(chunk.constData(), std::min<qint64>(chunk.size(), size - done));
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: bench_update_download URL SIZE SHA256 CA_FILE\n");
        return 2;
    }
    ZelkUpdateInfo info;
    info.available = true;
    info.downloadUrl = arguments.at(1);
    info.fileSize = arguments.at(2).toLongLong();
    info.sha256 = arguments.at(3);
    trustDevelopmentAuthority(arguments.at(4));

    QTemporaryDir folder;
    test::TemporaryKnownFolders folders;
    folders.folder = folder.path();
    // The updater is handed a pointer to `folders`, so `folder` and `folders` are declared first
    // and outlive it.
    ZelkUpdater updater(ZelkUpdater::Services{{}, nullptr, &folders, nullptr, {}});

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    int reports = 0;
    QString path;
    try {
        // waitFor runs an event loop until the coroutine ends, so the callback's reference to
        // `reports` stays valid throughout. An exception thrown inside the coroutine comes out
        // here and reaches the catch below.
        path = QCoro::waitFor(updater.download(info, [&](double) { ++reports; }, {})).path();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "the download failed: %s\n", error.what());
        return 1;
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    // Read before the hashing runs below, which would otherwise be charged to the download.
    const double cpu = cpuSeconds() - cpuBefore;

    const qint64 size = *info.fileSize;
    StreamingSha256 streaming;
    // Only feeding the data is timed for both hashes; no digest is taken from either.
    const double openssl =
        hashSeconds(size, [&](const char *data, qint64 length) { streaming.add(data, length); });
    QCryptographicHash qtHash(QCryptographicHash::Sha256);
    const double qt = hashSeconds(size, [&](const char *data, qint64 length) {
        qtHash.addData(QByteArrayView(data, length));
    });

    // Binary megabytes: 104857600 bytes count as 100, and over 4 s that prints 25 MB/s.
    const double megabytes = double(size) / 1048576.0;
    QTextStream out(stdout);
    out << "installer: " << megabytes << " MB, verified, " << reports << " progress reports\n";
    out << "download: " << seconds << " s, " << megabytes / seconds << " MB/s\n";
    // CPU time is summed over threads, so this can pass 100. With 0.5 s of CPU in a 2 s download
    // it prints 25.
    out << "CPU of the client: " << cpu << " s (" << 100 * cpu / seconds << " % of one core)\n";
    out << "SHA-256 alone (OpenSSL, as used): " << openssl << " s = " << 100 * openssl / seconds
        << " % of the download time (target under 5 %)\n";
    out << "SHA-256 alone (Qt, for comparison): " << qt << " s = " << 100 * qt / seconds
        << " % of the download time\n";
    return 0;
}
