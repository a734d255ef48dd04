#include "sound_effect_ring_sound.h"

#include <QAudioDevice>
#include <QDebug>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace velmora {

namespace {

// The player loads in the background and reports nothing useful when it fails, so what can be
// known up front is checked here: a readable file that starts as a WAVE file does.
bool isReadableWave(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(12);
    return header.size() == 12 && header.startsWith("RIFF") && header.endsWith("WAVE");
}

} // namespace

SoundEffectRingSound::SoundEffectRingSound() = default;

SoundEffectRingSound::~SoundEffectRingSound() = default;

bool SoundEffectRingSound::play(const QString &path)
{
    stop();
    if (!isReadableWave(path))
        return false;
    // The player takes the file all the same and plays it to nobody.
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        qDebug() << "ring sound: no audio output device";
        return false;
    }
    // A new player for each ring: it binds to the output device that is the default now, which
    // may have changed since the last ring (a headset plugged in, the sound server restarted).
    m_effect = std::make_unique<QSoundEffect>();
    m_effect->setSource(QUrl::fromLocalFile(path));
    m_effect->setLoopCount(QSoundEffect::Infinite);
    m_effect->play();
    return true;
}

void SoundEffectRingSound::stop()
{
    if (m_effect)
        m_effect->stop();
    m_effect.reset();
}

} // namespace velmora
