#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QAudioSource;
class QIODevice;

namespace velmora {

// Sound for the speech recogniser: 16 kHz mono signed 16-bit little-endian PCM, in chunks of
// whole samples. Lives on the thread that decodes, which also runs its events.
class AudioInput : public QObject
{
    Q_OBJECT

public:
    static constexpr int sampleRate = 16000;

    using QObject::QObject;

    // Starts delivering; the reason for the user (Romanian) when it cannot.
    virtual std::optional<QString> start() = 0;
    // Nothing is delivered after it returns, not even from inside a chunk's handler.
    virtual void stop() = 0;

signals:
    void chunk(QByteArray pcm);
    // The sound has run out (a file's end); not after stop().
    void ended();
    // The sound broke off after a successful start.
    void failed(QString reason);
};

// The default microphone of the system (the sound server's default source).
class MicrophoneInput final : public AudioInput
{
    Q_OBJECT

public:
    MicrophoneInput();
    ~MicrophoneInput() override;

    std::optional<QString> start() override;
    void stop() override;

private:
    void read();

    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_device = nullptr;
    // An odd byte left over from the last read, until its sample is whole.
    QByteArray m_pending;
};

// A PCM WAV file of the recogniser's own format, handed over chunk after chunk as fast as the
// event loop turns: what tests feed the real recogniser through the microphone's path.
class WavFileInput final : public AudioInput
{
    Q_OBJECT

public:
    explicit WavFileInput(QString path);
    ~WavFileInput() override;

    std::optional<QString> start() override;
    void stop() override;

private:
    std::optional<QString> open();
    void deliver();

    QString m_path;
    QFile m_file;
    qint64 m_remaining = 0;
    QTimer m_timer;
};

} // namespace velmora
