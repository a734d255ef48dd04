#pragma once

#include "platform/linux/audio_input.h"
#include "platform/linux/speech_models.h"
#include "platform/speech_recognizer.h"

#include <QThread>

#include <functional>
#include <map>
#include <memory>

namespace velmora {

class SpeechWorker;
struct PendingStart;

// Dictation with PocketSphinx. Models load and sound is decoded on a thread of its own, so the
// UI thread never waits for either; what the decoder hears comes back as queued calls.
class PocketSphinxRecognizer final : public SpeechRecognizer
{
public:
    // Called on the decoding thread, once for each session.
    using InputFactory = std::function<std::unique_ptr<AudioInput>()>;

    PocketSphinxRecognizer(QStringList modelRoots, InputFactory makeInput);
    ~PocketSphinxRecognizer() override;

    QCoro::Task<bool> initialize(ErrorHandler onError, StatusHandler onStatus) override;
    QCoro::Task<std::optional<QString>> listen(ListenOptions options,
                                               ResultHandler onResult) override;
    void stop() override;
    bool isListening() const override;
    QStringList languages() const override { return m_models.installed(); }

private:
    void started(quint64 ticket, bool ok, const QString &reason);
    void statusChanged(quint64 ticket, quint64 session, const QString &status);
    void heard(quint64 ticket, quint64 session, const QString &words, bool final);
    void failed(quint64 session, const QString &code);

    SpeechModels m_models;
    QThread m_thread;
    SpeechWorker *m_worker = nullptr;
    // What the worker sends back is delivered through it; gone with it, nothing arrives late.
    std::unique_ptr<QObject> m_receiver;
    ErrorHandler m_onError;
    StatusHandler m_onStatus;
    // By ticket: ours, one for each listen, since callers may repeat a session number.
    std::map<quint64, ResultHandler> m_onResult;
    std::map<quint64, std::shared_ptr<PendingStart>> m_starting;
    quint64 m_lastTicket = 0;
    std::optional<quint64> m_running;
};

} // namespace velmora
