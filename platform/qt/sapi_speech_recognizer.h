#pragma once

#include "platform/speech_recognizer.h"
#include "platform/win/speech_recognition.h"

#include <QObject>
#include <QPromise>

#include <map>
#include <memory>

namespace velmora {

// Windows: SAPI's dictation through the Win32 module. The module calls from its sessions' threads;
// every call is carried over to the UI thread before a handler sees it.
class SapiSpeechRecognizer final : public SpeechRecognizer, private win::SpeechListener
{
public:
    SapiSpeechRecognizer();
    ~SapiSpeechRecognizer() override;

    QCoro::Task<bool> initialize(ErrorHandler onError, StatusHandler onStatus) override;
    QCoro::Task<std::optional<QString>> listen(ListenOptions options,
                                               ResultHandler onResult) override;
    void stop() override;
    bool isListening() const override { return m_listening; }

private:
    void started(std::uint64_t session, std::optional<win::SpeechFailure> failure) override;
    void result(std::uint64_t session, const std::wstring &words, bool final) override;
    void error(std::uint64_t session, const std::string &code) override;
    void status(std::uint64_t session, const std::string &status) override;
    template<class Call> void onUiThread(Call call);

    // Receives the calls carried over; deleting it drops those still queued.
    QObject m_context;
    ErrorHandler m_onError;
    StatusHandler m_onStatus;
    ResultHandler m_onResult;
    quint64 m_current = 0;
    bool m_listening = false;
    // Starts awaited by listen(), by session.
    std::map<quint64, std::shared_ptr<QPromise<std::optional<QString>>>> m_starts;
    // Ended first in the destructor, so no session thread outlives the rest.
    std::unique_ptr<win::SpeechRecognition> m_recognition;
};

// Windows: the privacy settings for the microphone and an input device.
class PrivacyMicrophonePermission final : public MicrophonePermission
{
public:
    QCoro::Task<bool> request() override;
};

} // namespace velmora
