// The log on disk: bounded files, the last lines read back across a rotation, owner-only, and a
// crash that leaves its signal after the last line written.
#include "platform/host_process.h"
#include "platform/qt/rotating_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;

// Each test has a temporary folder of its own, so no lines from another test or an earlier run are
// counted.
class RotatingLogTest : public QObject
{
    Q_OBJECT

private slots:
    void boundedFilesKeepTheLastLines();
    void aRestartAppendsAndOnlyTheOwnerReads();
    void aCrashLeavesItsSignal();
};

namespace {

QByteArray lineNumber(int number)
{
    // Nine characters whatever the number, so with its line break each line takes ten bytes.
    return QByteArray("line ").append(QByteArray::number(number).rightJustified(4, '0'));
}

} // namespace

void RotatingLogTest::boundedFilesKeepTheLastLines()
{
    QTemporaryDir dir;
    // At most 100 bytes a file and three files: of the 2000 bytes written below, the last 300
    // remain.
    RotatingLog log(dir.filePath(QStringLiteral("logs")), 100, 3);
    QVERIFY(log.open());
    for (int number = 0; number < 200; ++number)
        log.append(lineNumber(number));

    QCOMPARE(QDir(log.folder()).entryList(QDir::Files),
             QStringList({"velmora.1.log", "velmora.2.log", "velmora.log"}));
    for (int generation = 0; generation < 3; ++generation)
        QCOMPARE_LE(QFileInfo(log.filePath(generation)).size(), 100);
    QCOMPARE(log.recentLines(2), QStringList({"line 0198", "line 0199"}));
    // Ten lines a file: the oldest file's lines come first.
    const QStringList all = log.recentLines(1000);
    // The 200 lines fill the newest file exactly, so three full files give 30 lines, from 200 - 30
    // = 170 on. Rotating as soon as a file is full, not before the next line, would leave fewer.
    QCOMPARE(all.size(), 30);
    for (int index = 0; index < all.size(); ++index)
        QCOMPARE(all.at(index), QString::fromLatin1(lineNumber(170 + index)));
}

void RotatingLogTest::aRestartAppendsAndOnlyTheOwnerReads()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    {
        // The block ends the first log before the second opens, as a restart would.
        RotatingLog first(folder);
        QVERIFY(first.open());
        first.append("before the restart");
    }
    RotatingLog second(folder);
    QVERIFY(second.open());
    second.append("after the restart");
    QCOMPARE(second.recentLines(5), QStringList({"before the restart", "after the restart"}));
    // Qt keeps the group's and the others' rights in the two lowest hex digits; none of them may
    // be set.
    QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(second.filePath()),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);
}

void RotatingLogTest::aCrashLeavesItsSignal()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    // The crash happens in a child process, so the test itself lives on to read the log.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        RotatingLog log(folder);
        // The signal record writes to the log's descriptor, so the log has to be open first.
        if (!log.open() || !recordFatalSignals(log.descriptor()))
            _exit(2);
        log.append("the last line before the crash");
        raise(SIGSEGV);
        // Reached only if the signal did not end the child. _exit skips destructors, so the child
        // never removes the folder the parent still reads, nor returns into the test runner.
        _exit(3);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // The process still ends by the signal, as it would have without the record.
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(WEXITSTATUS(status))));
    QCOMPARE(WTERMSIG(status), SIGSEGV);

    // Not opened here: recentLines reads what is on disk.
    RotatingLog log(folder);
    const QStringList lines = log.recentLines(200);
    // The two lines compared below and at least one line of the stack.
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.at(0), QStringLiteral("the last line before the crash"));
    QCOMPARE(lines.at(1), QStringLiteral("velmora: the program crashed: signal 11 (SIGSEGV)"));
    // The stack follows, one frame a line.
    QVERIFY2(lines.filter(QStringLiteral("raise")).size() +
                     lines.filter(QStringLiteral("libc")).size() >
                 0,
             qPrintable(lines.join(u'\n')));
}

QTEST_GUILESS_MAIN(RotatingLogTest)
#include "test_rotating_log.moc"
