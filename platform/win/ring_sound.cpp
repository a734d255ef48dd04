#include "ring_sound.h"

#include <mmsystem.h>

#include <algorithm>

namespace velmora::win {

static_assert(RingSound::loopFlags == (SND_FILENAME | SND_LOOP | SND_NODEFAULT | SND_ASYNC));

RingSound::RingSound(PlayFunction play)
    : m_play(play ? std::move(play) : PlayFunction(&PlaySoundW))
{}

RingSound::~RingSound()
{
    // The system may still read a name that is about to be freed.
    if (!m_paths.empty())
        stop();
}

bool RingSound::play(const std::wstring &path)
{
    if (path.empty())
        return false;
    auto kept = std::find(m_paths.begin(), m_paths.end(), path);
    if (kept == m_paths.end())
        kept = m_paths.insert(m_paths.end(), path);
    return m_play(kept->c_str(), nullptr, loopFlags) != FALSE;
}

bool RingSound::stop()
{
    return m_play(nullptr, nullptr, 0) != FALSE;
}

} // namespace velmora::win
