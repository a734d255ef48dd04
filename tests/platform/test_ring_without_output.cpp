#include "platform/linux/sound_effect_ring_sound.h"

#include <QTest>

using namespace velmora;

// A machine without any sound output (here: no sound server to reach): the ring cannot sound,
// and the player says so instead of reporting a sound nobody hears.
class RingWithoutOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void playReportsThatNothingSounds()
    {
        SoundEffectRingSound sound;
        QTest::ignoreMessage(QtDebugMsg, "ring sound: no audio output device");
        QVERIFY(!sound.play(QStringLiteral(RING_WAV)));
        sound.stop();
    }
};

QTEST_GUILESS_MAIN(RingWithoutOutputTest)
#include "test_ring_without_output.moc"
