/*
 * Builds the Windows ring player and hands ownership to the caller.
 */
#include "desktop_platform.h"
#include "platform/qt/play_sound_ring_sound.h"

namespace velmora {

std::unique_ptr<RingSound> makeRingSound()
{
    return std::make_unique<PlaySoundRingSound>();
}

} // namespace velmora
