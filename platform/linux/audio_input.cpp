/*
 * Feeds 16-bit mono PCM to listeners through the chunk signal, from the default microphone or from
 * a WAV file. The microphone is driven by readyRead, while the file source checks the header in
 * open and then lets a timer call deliver until the data is used up. In both, start first ends an
 * earlier run and returns a message if it cannot begin; later failures arrive through the failed
 * signal.
 */
#include "audio_input.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QtEndian>

namespace velmora {

namespace {

// A tenth of a second: fine enough for the session's pauses, coarse enough to decode efficiently.
constexpr qint64 chunkBytes = AudioInput::sampleRate / 10 * 2;

QString unreadableFile()
{
    return QStringLiteral("fișierul audio nu poate fi citit");
}

QString wrongFormat()
{
    return QStringLiteral("fișierul audio nu este un WAV PCM mono de 16 kHz pe 16 biți");
}

// The caller must have checked that two bytes exist at the offset.
quint16 le16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 le32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

MicrophoneInput::MicrophoneInput() = default;

MicrophoneInput::~MicrophoneInput()
{
    stop();
}

std::optional<QString> MicrophoneInput::start()
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return QStringLiteral("nu există niciun microfon pe acest calculator");
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    m_source = std::make_unique<QAudioSource>(device, format);
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        stop();
        return QStringLiteral("microfonul nu poate fi deschis");
    }
    connect(m_device, &QIODevice::readyRead, this, &MicrophoneInput::read);
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError) {
            stop();
            emit failed(QStringLiteral("microfonul s-a oprit"));
        }
    });
    return std::nullopt;
}

void MicrophoneInput::stop()
{
    if (!m_source)
        return;
    // Disconnected before stopping, so that a deliberate stop does not come back through the
    // stateChanged handler.
    m_source->disconnect(this);
    if (m_device)
        m_device->disconnect(this);
    m_source->stop();
    m_device = nullptr;
    m_source.reset();
    m_pending.clear();
}

void MicrophoneInput::read()
{
    if (!m_device)
        return;
    m_pending += m_device->readAll();
    // Rounds down to whole samples: of 5 bytes, 4 go out and the last waits for the next read.
    const qsizetype whole = m_pending.size() & ~qsizetype(1);
    if (whole == 0)
        return;
    QByteArray pcm = m_pending.left(whole);
    m_pending.remove(0, whole);
    emit chunk(pcm);
}

WavFileInput::WavFileInput(QString path)
    : m_path(std::move(path))
{
    connect(&m_timer, &QTimer::timeout, this, &WavFileInput::deliver);
}

WavFileInput::~WavFileInput() = default;

std::optional<QString> WavFileInput::start()
{
    stop();
    if (std::optional<QString> refused = open()) {
        m_file.close();
        return refused;
    }
    // A zero interval delivers chunks as fast as the event loop turns, not at playback speed.
    m_timer.start(0);
    return std::nullopt;
}

void WavFileInput::stop()
{
    m_timer.stop();
    m_file.close();
}

// Walks the RIFF chunks up to "data", checking "fmt " on the way.
std::optional<QString> WavFileInput::open()
{
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadOnly))
        return unreadableFile();
    const QByteArray riff = m_file.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8) != "WAVE")
        return wrongFormat();
    bool formatChecked = false;
    for (;;) {
        const QByteArray header = m_file.read(8);
        if (header.size() != 8)
            return wrongFormat();
        const QByteArray id = header.left(4);
        // Held in 64 bits, so that adding a pad byte to a size near 4 GiB cannot overflow.
        const qint64 size = le32(header, 4);
        if (id == "data") {
            if (!formatChecked)
                return wrongFormat();
            // An odd size loses its last byte, which keeps m_remaining a whole number of samples.
            m_remaining = size & ~qint64(1);
            return std::nullopt;
        }
        if (id == "fmt ") {
            // The fields checked below reach up to byte 16.
            if (size < 16)
                return wrongFormat();
            const QByteArray format = m_file.read(size);
            if (format.size() != size)
                return wrongFormat();
            quint16 tag = le16(format, 0);
            // The extensible form names the real format in its first two subformat bytes.
            if (tag == 0xFFFE && size >= 26)
                tag = le16(format, 24);
            if (tag != 1 || le16(format, 2) != 1 || le32(format, 4) != sampleRate ||
                le16(format, 14) != 16)
                return wrongFormat();
            formatChecked = true;
            if (size % 2 && !m_file.skip(1))
                return wrongFormat();
            continue;
        }
        // RIFF pads odd chunks to an even length: a size of 5 skips 6 bytes.
        if (m_file.skip(size + size % 2) != size + size % 2)
            return wrongFormat();
    }
}

void WavFileInput::deliver()
{
    // The end is noticed on the tick after the last chunk: at 16 kHz, 7000 bytes go out as 3200,
    // 3200 and 600, then ended follows. Empty data gives ended alone.
    if (m_remaining == 0) {
        stop();
        emit ended();
        return;
    }
    const QByteArray pcm = m_file.read(std::min(chunkBytes, m_remaining));
    m_remaining -= pcm.size();
    // The requested length is even, so an odd count means the data broke off early. A short even
    // read is still delivered, and the empty read after it fails here.
    if (pcm.size() % 2 || (pcm.isEmpty() && m_remaining > 0)) {
        stop();
        emit failed(QStringLiteral("fișierul audio se termină mai devreme decât spune antetul"));
        return;
    }
    emit chunk(pcm);
}

} // namespace velmora
