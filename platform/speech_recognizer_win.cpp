#include "speech_recognizer.h"

#include "platform/qt/sapi_speech_recognizer.h"

namespace velmora {

// SAPI's recognisers are the system's own: nothing lives in the application's folders.
std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer(KnownFolders &)
{
    return std::make_unique<SapiSpeechRecognizer>();
}

std::unique_ptr<MicrophonePermission> makeMicrophonePermission()
{
    return std::make_unique<PrivacyMicrophonePermission>();
}

} // namespace velmora
