// The ring's PlaySound calls, recorded through the injectable function, and once for real.
#include "platform/win/ring_sound.h"
#include "win_test.h"

#include <mmsystem.h>

using namespace velmora;

namespace {

struct Call
{
    const wchar_t *sound;
    std::wstring soundText;
    HMODULE module;
    DWORD flags;
};

struct Recorder
{
    std::vector<Call> calls;
    BOOL answer = TRUE;

    win::RingSound::PlayFunction function()
    {
        return [this](LPCWSTR sound, HMODULE module, DWORD flags) {
            calls.push_back({sound, sound ? sound : L"", module, flags});
            return answer;
        };
    }
};

void playsLoopingAndStops()
{
    test::beginCase("play and stop");
    Recorder recorder;
    win::RingSound sound(recorder.function());
    const std::wstring path = L"C:\\Users\\ana\\AppData\\Roaming\\Velmora\\ring.wav";
    CHECK(sound.play(path));
    CHECK(sound.stop());
    CHECK_EQ(recorder.calls.size(), std::size_t(2));
    if (recorder.calls.size() != 2)
        return;
    CHECK_EQ(recorder.calls[0].soundText, path);
    CHECK(recorder.calls[0].module == nullptr);
    CHECK_EQ(recorder.calls[0].flags, DWORD(0x2000B));
    CHECK_EQ(recorder.calls[0].flags, DWORD(SND_FILENAME | SND_LOOP | SND_NODEFAULT | SND_ASYNC));
    CHECK(recorder.calls[1].sound == nullptr);
    CHECK(recorder.calls[1].module == nullptr);
    CHECK_EQ(recorder.calls[1].flags, DWORD(0));
}

void namesStayValidWhilePlaying()
{
    test::beginCase("names kept for the process");
    Recorder recorder;
    win::RingSound sound(recorder.function());
    {
        std::wstring first = L"C:\\first\\ring.wav";
        sound.play(first);
        first.assign(40, L'x'); // the caller's copy changes or goes; the system's must not
    }
    sound.play(L"C:\\first\\ring.wav");
    sound.play(L"C:\\second\\ring.wav");
    CHECK_EQ(recorder.calls.size(), std::size_t(3));
    if (recorder.calls.size() != 3)
        return;
    // The same name is handed over at the same address, and an earlier one survives a new one.
    CHECK(recorder.calls[0].sound == recorder.calls[1].sound);
    CHECK_EQ(std::wstring(recorder.calls[0].sound), std::wstring(L"C:\\first\\ring.wav"));
    CHECK_EQ(std::wstring(recorder.calls[2].sound), std::wstring(L"C:\\second\\ring.wav"));
}

void refusalsAndBadInput()
{
    test::beginCase("empty path");
    Recorder recorder;
    {
        win::RingSound sound(recorder.function());
        CHECK(!sound.play(L""));
        CHECK(recorder.calls.empty());

        test::beginCase("system refuses");
        recorder.answer = FALSE;
        CHECK(!sound.play(L"C:\\x\\ring.wav"));
        recorder.answer = TRUE;
    }
    test::beginCase("going away stops the sound");
    CHECK(!recorder.calls.empty() && recorder.calls.back().sound == nullptr &&
          recorder.calls.back().flags == 0);
}

void realPlaySoundWithMissingFile()
{
    test::beginCase("real PlaySoundW, missing file");
    const std::wstring missing = test::temporaryFile(L"velmora_missing_ring.wav");
    win::RingSound sound;
    // No default sound replaces the missing file, and the asynchronous call returns at once;
    // whether it reports success is the system's business.
    const ULONGLONG started = GetTickCount64();
    sound.play(missing);
    CHECK(GetTickCount64() - started < 5000);
    CHECK(sound.stop());
}

} // namespace

int wmain()
{
    playsLoopingAndStops();
    namesStayValidWhilePlaying();
    refusalsAndBadInput();
    realPlaySoundWithMissingFile();
    return test::finish();
}
