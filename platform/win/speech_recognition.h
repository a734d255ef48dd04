#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora::win {

// A locale dictation is offered in: the caller's text is only ever a key into this table.
struct SpeechLanguage
{
    std::string_view locale;
    LANGID language;
    // Romanian, as it follows "pentru limba".
    std::wstring_view name;
};

// The table's entry for "en_US", "ro_RO"…; nothing for any other text.
const SpeechLanguage *speechLanguage(std::string_view locale);

// Why a session could not start: an error code and the reason for the user (Romanian, no full
// stop).
struct SpeechFailure
{
    std::string code;
    std::wstring reason;
};

struct SpeechSessionOptions
{
    std::uint64_t session = 0;
    std::string locale;
    bool partialResults = true;
    // Both counted in audio time.
    std::chrono::milliseconds pauseFor{4000};
    std::chrono::milliseconds listenFor{30000};
};

// Told about every session; called on the session's own thread, never after the recognition
// object started to be destroyed. Must not call back into it.
class SpeechListener
{
public:
    virtual ~SpeechListener() = default;
    // First for every session that was not refused at once: it listens, or could not start (then
    // nothing else follows for it).
    virtual void started(std::uint64_t session, std::optional<SpeechFailure> failure) = 0;
    // The words so far; `final` once, at the end, when words were heard.
    virtual void result(std::uint64_t session, const std::wstring &words, bool final) = 0;
    // "error_no_match", "error_speech_timeout", "error_audio".
    virtual void error(std::uint64_t session, const std::string &code) = 0;
    // "listening", "notListening", "done".
    virtual void status(std::uint64_t session, const std::string &status) = 0;
};

// What a session hears from the recogniser, in the order it happened.
struct RecognitionEvent
{
    enum class Kind
    {
        soundStart,
        soundEnd,
        hypothesis,
        recognition,
        falseRecognition,
        streamEnd,
        audioFailed
    };
    Kind kind;
    std::wstring words;
    // Where in the audio it happened.
    std::chrono::milliseconds audio{0};
};

// One recogniser for one session, used on the session's thread only (inside its COM apartment):
// SAPI in the program; the tests script one where no recogniser is installed.
class RecognitionEngine
{
public:
    virtual ~RecognitionEngine() = default;
    // Opens dictation in `language` over the default microphone and starts listening.
    virtual std::optional<SpeechFailure> open(const SpeechLanguage &language) = 0;
    // Signalled when events wait.
    virtual HANDLE notification() = 0;
    virtual std::vector<RecognitionEvent> takeEvents() = 0;
    // The audio taken so far.
    virtual std::chrono::milliseconds audioPosition() = 0;
    // Stops taking audio; what was heard is still recognised, then the stream ends.
    virtual void stopAudio() = 0;
};

using RecognitionEngineFactory = std::function<std::unique_ptr<RecognitionEngine>()>;

// SAPI's in-process recogniser with a dictation grammar.
std::unique_ptr<RecognitionEngine> makeSapiEngine();

// Whether SAPI's in-process recogniser exists with at least one recogniser installed.
bool recognitionAvailable();

// False when the privacy settings deny desktop programs the microphone, or no input device exists.
bool microphoneAllowed();

// Dictation sessions, one at a time, each on a thread of its own with its own COM apartment. Every
// public call from one thread.
//
// A session that started ends exactly once: status "notListening", then the final words or an
// error, then "done". Words heard in several phrases add up until the pause, the listening limit
// or stop() ends the session.
class SpeechRecognition
{
public:
    explicit SpeechRecognition(SpeechListener &listener,
                               RecognitionEngineFactory factory = makeSapiEngine);
    // Nothing is delivered once this has begun; a running session is ended.
    ~SpeechRecognition();
    SpeechRecognition(const SpeechRecognition &) = delete;
    SpeechRecognition &operator=(const SpeechRecognition &) = delete;

    // Refuses at once a locale outside the table (nothing is started); otherwise stops a running
    // session (which ends as usual) and starts this one, whose outcome comes through started().
    std::optional<SpeechFailure> start(SpeechSessionOptions options);
    // Ends the running session early with what was heard; harmless when idle.
    void stop();

private:
    void run(SpeechSessionOptions options, const SpeechLanguage &language, HANDLE stopEvent);
    void listen(RecognitionEngine &engine, const SpeechSessionOptions &options, HANDLE stopEvent);
    void deliver(const std::function<void(SpeechListener &)> &call);
    void endSession();

    SpeechListener &m_listener;
    RecognitionEngineFactory m_factory;
    std::mutex m_deliveryMutex;
    bool m_silenced = false;
    HANDLE m_stopEvent = nullptr;
    std::thread m_thread;
};

} // namespace velmora::win
