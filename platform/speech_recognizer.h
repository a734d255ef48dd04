#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class KnownFolders;

// What the recogniser has understood so far in one listening session.
struct SpeechResult
{
    QString words;
    // The last result of the session: nothing more will be heard.
    bool final = false;
};

// One listening session. Dictation mode, no on-device-only recognition, no automatic
// punctuation and ending the session on an error hold for every session of every adapter.
struct ListenOptions
{
    // Echoed in every callback about this session, so a late callback of an earlier session is
    // told apart from the current one.
    quint64 session = 0;
    // "en_US": letters and digits, one "_" between language and region.
    QString locale;
    bool partialResults = true;
    // Ends the session after this much silence, counted in audio time.
    std::chrono::milliseconds pauseFor{4000};
    // Ends the session after this much listening at most, counted in audio time.
    std::chrono::milliseconds listenFor{30000};
};

// The platform's speech recogniser. One per process; every call and callback on the UI thread.
//
// A session that started ends exactly once: with a final result when words were heard, or with an
// error ("error_no_match": sound but no words; "error_speech_timeout": no speech at all;
// "error_audio": the microphone failed), and then the status "done". Statuses: "listening" once
// the session has started, "notListening" when it stops taking audio, "done" at its very end.
class SpeechRecognizer
{
public:
    using ErrorHandler = std::function<void(quint64 session, QString code)>;
    using StatusHandler = std::function<void(quint64 session, QString status)>;
    using ResultHandler = std::function<void(quint64 session, SpeechResult result)>;

    virtual ~SpeechRecognizer() = default;

    // Whether recognition can work on this machine at all; the handlers receive every later
    // error and status. May be repeated after a failure.
    virtual QCoro::Task<bool> initialize(ErrorHandler onError, StatusHandler onStatus) = 0;
    // Starts a session and completes once it listens; a session still running is stopped first.
    // Returns the reason for the user (Romanian, without a full stop) when it cannot start, e.g.
    // when no model for the locale is installed.
    virtual QCoro::Task<std::optional<QString>> listen(ListenOptions options,
                                                       ResultHandler onResult) = 0;
    // Ends the running session early, with what was heard until now; harmless when idle.
    virtual void stop() = 0;
    virtual bool isListening() const = 0;
    // The locales ("ro_RO") that can be dictated in on this machine; empty when unknown.
    virtual QStringList languages() const { return {}; }
};

// Whether the program may use the microphone. On Linux: an input device exists and opens.
class MicrophonePermission
{
public:
    virtual ~MicrophonePermission() = default;
    virtual QCoro::Task<bool> request() = 0;
    // The input that dictation would open, in the system's words; empty when there is none.
    virtual QString deviceName() const { return {}; }
};

// The recogniser of the system being built for (Linux: PocketSphinx over the default
// microphone; Windows: the system's recogniser). `folders` must outlive it: models a user adds
// live in the application's data folder.
std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer(KnownFolders &folders);
std::unique_ptr<MicrophonePermission> makeMicrophonePermission();

} // namespace velmora
