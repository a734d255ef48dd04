#pragma once

#include "platform/ring_sound.h"

#include <memory>

class QSoundEffect;

namespace velmora {

// The ring through Qt Multimedia's sound effect player (PulseAudio or ALSA underneath), looping
// until stopped.
class SoundEffectRingSound final : public RingSound
{
public:
    SoundEffectRingSound();
    ~SoundEffectRingSound() override;

    bool play(const QString &path) override;
    void stop() override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
};

} // namespace velmora
