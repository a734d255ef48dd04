#pragma once

#include "platform/ring_sound.h"
#include "platform/win/ring_sound.h"

namespace velmora {

// Windows: PlaySound looping the file, through the Win32 module.
class PlaySoundRingSound final : public RingSound
{
public:
    bool play(const QString &path) override;
    void stop() override { m_sound.stop(); }

private:
    win::RingSound m_sound;
};

} // namespace velmora
