#pragma once

#include <QString>

namespace velmora {

// The ring's looping sound. One player per process: a new play replaces the sound in progress.
class RingSound
{
public:
    virtual ~RingSound() = default;

    // Starts the WAVE file at `path` looping until stop, and returns at once. False when playback
    // could not be started (nothing plays then: no system default sound instead).
    virtual bool play(const QString &path) = 0;
    // Stops whatever this process plays; harmless when nothing plays.
    virtual void stop() = 0;
};

} // namespace velmora
