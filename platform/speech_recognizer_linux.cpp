#include "speech_recognizer.h"

#include "platform/linux/audio_input.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/linux/speech_models.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace velmora {

namespace {

// Linux asks nobody for the microphone: it may be used when there is one and it opens.
class AudioDevicePermission final : public MicrophonePermission
{
public:
    QCoro::Task<bool> request() override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            co_return false;
        QAudioFormat format;
        format.setSampleRate(AudioInput::sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        QAudioSource source(device, format);
        const QIODevice *opened = source.start();
        const bool works = opened && source.error() == QAudio::NoError;
        source.stop();
        co_return works;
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
