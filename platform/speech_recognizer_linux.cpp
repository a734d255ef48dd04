#include "speech_recognizer.h"

#include "platform/linux/audio_input.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/linux/speech_models.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace velmora {

namespace {

// Linux asks nobody for the microphone: it may be used when there is one and it opens.
class AudioDevicePermission final : public MicrophonePermission
{
public:
    QCoro::Task<bool> request() override
    {
        // Opened as dictation opens it, then closed again.
        MicrophoneInput microphone;
        const bool works = !microphone.start().has_value();
        microphone.stop();
        co_return works;
    }

    QString deviceName() const override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        return device.isNull() ? QString() : device.description();
    }
};

} // namespace

std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer(KnownFolders &folders)
{
    return std::make_unique<PocketSphinxRecognizer>(SpeechModels::defaultRoots(folders), [] {
        return std::unique_ptr<AudioInput>(std::make_unique<MicrophoneInput>());
    });
}

std::unique_ptr<MicrophonePermission> makeMicrophonePermission()
{
    return std::make_unique<AudioDevicePermission>();
}

} // namespace velmora
