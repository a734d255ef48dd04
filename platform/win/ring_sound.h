#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>

namespace velmora::win {

// The ring's looping sound through the multimedia PlaySound call. One object lives for the
// process, so every file name handed to the system stays valid while it plays on its own.
class RingSound
{
public:
    using PlayFunction = std::function<BOOL(LPCWSTR sound, HMODULE module, DWORD flags)>;

    // Play the named file, repeat until stopped, stay silent when it cannot be played (no system
    // default sound instead), and return at once.
    static constexpr DWORD loopFlags = 0x0002'000B;

    explicit RingSound(PlayFunction play = nullptr);
    ~RingSound();
    RingSound(const RingSound &) = delete;
    RingSound &operator=(const RingSound &) = delete;

    // False when the path is empty or the system refused to start.
    bool play(const std::wstring &path);
    // Stops whatever sound this process plays.
    bool stop();

private:
    PlayFunction m_play;
    // A deque keeps earlier names at their addresses when a new one is added.
    std::deque<std::wstring> m_paths;
};

} // namespace velmora::win
