#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>

// What reaches a PulseAudio sink, heard through its monitor: the proof that a sound really plays.
namespace velmora::test {

inline constexpr int sampleRate = 22050;
// RMS is judged over 50 ms windows of 16-bit samples.
inline constexpr qsizetype window = sampleRate / 20;
inline constexpr double loudRms = 1000;
inline constexpr double silentRms = 30;

inline QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(10000); // false too when it did not start
    if (exitCode)
        *exitCode =
            finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Records what reaches the default sink, mono 16-bit at the ring's rate, through its monitor.
class SinkRecorder
{
public:
    bool start(const QString &sink)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_bytes += m_process.readAllStandardOutput(); });
        m_process.start(
            QStringLiteral("parec"),
            {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
             QStringLiteral("--channels=1"), QStringLiteral("--rate=%1").arg(sampleRate),
             QStringLiteral("--latency-msec=20"), QStringLiteral("--device=%1.monitor").arg(sink)});
        return m_process.waitForStarted();
    }
    ~SinkRecorder()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    qsizetype samples() const { return m_bytes.size() / 2; }

    double rms(qsizetype from, qsizetype count) const
    {
        const auto *data = reinterpret_cast<const qint16 *>(m_bytes.constData());
        double sum = 0;
        for (qsizetype i = from; i < from + count; ++i)
            sum += double(data[i]) * data[i];
        return std::sqrt(sum / double(count));
    }

    // The first window from `from` on that is loud (or silent), if recorded yet.
    std::optional<qsizetype> firstWindow(qsizetype from, bool loud) const
    {
        for (qsizetype at = from; at + window <= samples(); at += window) {
            const double level = rms(at, window);
            if (loud ? level > loudRms : level < silentRms)
                return at;
        }
        return std::nullopt;
    }

    double loudest(qsizetype from, qsizetype count) const
    {
        double most = 0;
        for (qsizetype at = from; at + window <= from + count; at += window)
            most = std::max(most, rms(at, window));
        return most;
    }

private:
    QProcess m_process;
    QByteArray m_bytes;
};

} // namespace velmora::test
