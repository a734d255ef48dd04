/*
 * Plays the shipped ring while a recorder listens to the monitor of the default sink, and judges
 * the sound by how loud stretches of the recording are. Positions are counted in recorded samples,
 * so a moment such as the call to play or stop is marked by how many samples had arrived by then.
 * initTestCase must run first: it finds the sink and the length of one round, and when no server
 * answers its skip leaves out the other tests as well.
 */
#include "platform/linux/sound_effect_ring_sound.h"
#include "sink_recorder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>

using namespace velmora;
using namespace velmora::test;

// The ring sound through Qt Multimedia into a real PulseAudio server, heard on its sink's monitor.
class RingSoundTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        int exitCode = -1;
        run(QStringLiteral("pactl"), {QStringLiteral("info")}, &exitCode);
        if (exitCode != 0)
            QSKIP("No PulseAudio server answers (pactl info); ./dev test starts one with a null "
                  "sink");
        m_sink = run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
        QVERIFY(!m_sink.isEmpty());
        // The loop length of the shipped ring, to know when a second round must have begun.
        QFile ring(QStringLiteral(RING_WAV));
        QVERIFY(ring.open(QIODevice::ReadOnly));
        // A 44-byte header, then two bytes a sample: a file of 192044 bytes would give 96000
        // samples.
        m_loop = (ring.size() - 44) / 2;
        QVERIFY(m_loop > sampleRate);
    }

    void ringsUntilStopped()
    {
        SinkRecorder recorder;
        QVERIFY(recorder.start(m_sink));
        // Enough sound has to be recorded before its loudness says anything about the sink.
        QTRY_VERIFY(recorder.samples() >= 4 * window);
        QVERIFY2(recorder.loudest(0, recorder.samples()) < silentRms, "the sink is not quiet");

        SoundEffectRingSound sound;
        const qsizetype playedAt = recorder.samples();
        QVERIFY(sound.play(QStringLiteral(RING_WAV)));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.firstWindow(playedAt, true), 10000);
        // The wait above ended because a window was found, so the optional has a value.
        const qsizetype heardAt = *recorder.firstWindow(playedAt, true);

        // It loops: the second round rings too.
        const qsizetype secondRound = heardAt + m_loop;
        // Waits until the measured half round is recorded in full. With a loop of 96000 and the
        // ring heard at 10000, the second round starts at 106000 and the wait ends at 154000.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.samples() >= secondRound + m_loop / 2, 15000);
        QVERIFY(recorder.loudest(secondRound, m_loop / 2) > loudRms);

        sound.stop();
        const qsizetype stoppedAt = recorder.samples();
        // Sound already on its way to the sink may still be heard after stop, so the quiet is
        // looked for, not expected at once.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.firstWindow(stoppedAt, false), 10000);
        const qsizetype quietFrom = *recorder.firstWindow(stoppedAt, false);
        // Silent for longer than a round with its pause: the ring does not come back.
        const qsizetype quietSpan = m_loop + m_loop / 4;
        QTRY_VERIFY_WITH_TIMEOUT(recorder.samples() >= quietFrom + quietSpan, 15000);
        QCOMPARE_LT(recorder.loudest(quietFrom, quietSpan), silentRms);
    }

    void refusesWhatItCannotPlay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QStringLiteral("missing.wav") << QByteArray();
        QTest::newRow("folder") << QStringLiteral("folder.wav") << QByteArray();
        QTest::newRow("not a wave") << QStringLiteral("text.wav") << QByteArray("RIFF? no.");
        QTest::newRow("empty") << QStringLiteral("empty.wav") << QByteArray("");
    }

    void refusesWhatItCannotPlay()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        // The name picks what is made on disk; the missing file is simply not created.
        if (name == u"folder.wav") {
            QVERIFY(QDir(folder.path()).mkdir(name));
        } else if (name != u"missing.wav") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        SoundEffectRingSound sound;
        QVERIFY(!sound.play(path));
        // Stopping after a refused play has to work too.
        sound.stop();
    }

private:
    QString m_sink;
    // Samples in one round of the ring, its pause included.
    qsizetype m_loop = 0;
};

QTEST_GUILESS_MAIN(RingSoundTest)
#include "test_ring_sound.moc"
