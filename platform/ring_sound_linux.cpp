/*
 * Builds the Linux ring player; the caller owns the result.
 */
#include "desktop_platform.h"
#include "platform/linux/sound_effect_ring_sound.h"

namespace velmora {

std::unique_ptr<RingSound> makeRingSound()
{
    return std::make_unique<SoundEffectRingSound>();
}

} // namespace velmora
