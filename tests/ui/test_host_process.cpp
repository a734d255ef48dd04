/*
 * Launches the built program as child processes and judges it from outside, by its log text, exit
 * code and whether it is still running. Before a test function runs, init() makes a fresh
 * temporary home; cleanup() then ends the children and drops their captured text. Between the two,
 * a test starts processes through start(), which owns them and collects their output, and polls
 * output() until an expected line appears or a timeout passes. Instances started in one test share
 * a runtime directory, so they can find each other, while separate tests cannot.
 */
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The real program, started as separate processes in a user environment of the test's own.
class HostProcessTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row too, so no lock or setting carries over from one row to the next.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QDir(m_home->path()).mkpath(QStringLiteral("run"));
        // The XDG rules want a runtime directory that only its owner can access, hence mode 0700.
        QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
    }

    // QTest calls this after a failed check as well, so a child still running when a test stops
    // early is ended here.
    void cleanup()
    {
        for (auto &process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
        }
        m_processes.clear();
        // A new process may reuse an old one's address.
        m_output.clear();
    }

    void normalStartShowsTheWindowAfterItsFirstScreen()
    {
        QProcess *first = start({});
        QTRY_VERIFY_WITH_TIMEOUT(output(first).contains("window visible"), 20000);
        const QByteArray log = output(first);
        QVERIFY(log.indexOf("mounted") < log.indexOf("window visible"));
        QTRY_VERIFY_WITH_TIMEOUT(output(first).contains("first frame"), 10000);
    }

    void secondStartBringsTheHiddenWindowForward_data()
    {
        QTest::addColumn<QStringList>("secondArguments");
        QTest::newRow("plain second start") << QStringList();
        QTest::newRow("second start with --hidden") << QStringList{QStringLiteral("--hidden")};
    }

    void secondStartBringsTheHiddenWindowForward()
    {
        QFETCH(QStringList, secondArguments);
        QProcess *first = start({QStringLiteral("--hidden")});
        // The first instance must have got this far before the second starts, or the second would
        // find nobody to bring forward.
        QTRY_VERIFY_WITH_TIMEOUT(output(first).contains("mounted"), 20000);
        // Let a wrongly scheduled show happen before looking.
        QTest::qWait(300);
        QVERIFY(!output(first).contains("window visible"));

        QProcess *second = start(secondArguments);
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // Output only accumulates and the text was absent above, so finding it now means the
        // window appeared after the second start.
        QTRY_VERIFY_WITH_TIMEOUT(output(first).contains("window visible"), 10000);
        QCOMPARE(first->state(), QProcess::Running);
    }

    void hiddenSwitchIsFoundAnywhereInTheCommandLine_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("hostDecision");
        // "x--hiddenx" contains "--hidden", so the host decides false; "--HIDDEN" differs in case,
        // does not match, and gives true.
        QTest::newRow("inside another argument")
            << QStringLiteral("x--hiddenx") << QByteArray("the host shows the window: false");
        QTest::newRow("other case")
            << QStringLiteral("--HIDDEN") << QByteArray("the host shows the window: true");
    }

    void hiddenSwitchIsFoundAnywhereInTheCommandLine()
    {
        QFETCH(QString, argument);
        QFETCH(QByteArray, hostDecision);
        // The host looks for the switch in the raw command line; the application's own window
        // step wants an argument equal to it, so only the host's decision is checked here.
        QProcess *first = start({argument});
        QTRY_VERIFY_WITH_TIMEOUT(output(first).contains("mounted"), 20000);
        QVERIFY2(output(first).contains(hostDecision), output(first).constData());
    }

    void racingStartsLeaveOneInstance()
    {
        QProcess *a = start({QStringLiteral("--hidden")});
        QProcess *b = start({QStringLiteral("--hidden")});
        QTRY_VERIFY_WITH_TIMEOUT(
            a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning, 20000);
        // Either process may win the race. If a has stopped, b is the one kept; if both have
        // stopped, a counts as gone and the final state check on b fails.
        QProcess *gone = a->state() == QProcess::NotRunning ? a : b;
        QProcess *kept = gone == a ? b : a;
        QCOMPARE(gone->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(output(kept).contains("mounted"), 20000);
        QCOMPARE(kept->state(), QProcess::Running);
    }

    void secondStartWhileTheFirstHasNoWindowChangesNothing()
    {
        // A first instance that holds the lock but has no window (and so no listener) yet.
        QLockFile lock(runtimeDir() + QStringLiteral("/ro.velmora.desktop.vel_mora.single.lock"));
        // A timeout of 0 tries once without waiting. The lock object lives to the end of the
        // function, so the lock stays held for the second process's whole run.
        QVERIFY(lock.tryLock(0));
        QProcess *second = start({});
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(!output(second).contains("mounted"));
    }

    void windowThatCannotStartExitsWithOne()
    {
        QProcessEnvironment environment = baseEnvironment();
        // These inserts replace the offscreen platform of the base environment with one that must
        // reach an X server at the given display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":31999"));
        QProcess *process = start({}, environment);
        QVERIFY(process->waitForFinished(20000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 1);
    }

private:
    QString runtimeDir() const { return m_home->filePath(QStringLiteral("run")); }

    QProcessEnvironment baseEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home->path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath("data"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The tests wait for start-up messages, so debug output of this category is switched on.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("velmora.startup.debug=true"));
        return environment;
    }

    QProcess *start(const QStringList &arguments) { return start(arguments, baseEnvironment()); }

    QProcess *start(const QStringList &arguments, const QProcessEnvironment &environment)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        // Qt normally logs to stderr while readAll() here reads standard output; merging puts both
        // in one stream in the order they arrive.
        process->setProcessChannelMode(QProcess::MergedChannels);
        auto *raw = process.get();
        // Keeps collecting while a test waits in the event loop. The raw pointer stays valid after
        // the move below, since moving a unique_ptr leaves the object where it is.
        connect(raw, &QProcess::readyRead, this, [this, raw] { m_output[raw] += raw->readAll(); });
        raw->start(QStringLiteral(VEL_MORA_PATH), arguments);
        m_processes.push_back(std::move(process));
        return raw;
    }

    QByteArray output(QProcess *process)
    {
        // Picks up bytes not yet delivered by the signal. Whichever side reads first drains the
        // buffer, so nothing is stored twice, and the result is the full text since the start.
        m_output[process] += process->readAll();
        return m_output[process];
    }

    std::unique_ptr<QTemporaryDir> m_home;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QHash<QProcess *, QByteArray> m_output;
};

// Gives the test an event loop for QProcess signals without needing a display itself.
QTEST_GUILESS_MAIN(HostProcessTest)
#include "test_host_process.moc"
