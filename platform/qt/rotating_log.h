#pragma once

#include "platform/diagnostic_log.h"
#include "velmora_platform_export.h"

#include <QFile>
#include <QMutex>

#include <atomic>

namespace velmora {

// The log on disk: `<folder>/velmora.log`, moved to velmora.1.log, velmora.2.log… once it would
// pass `maxBytes`, so the folder never holds more than `kept` files. Each line reaches the OS
// as it is written, so a crash loses none. Only the owner may read the folder and its files.
class VELMORA_PLATFORM_EXPORT RotatingLog final : public DiagnosticLog
{
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    static constexpr int kKept = 4;

    explicit RotatingLog(QString folder, qint64 maxBytes = kMaxBytes, int kept = kKept);
    ~RotatingLog() override;

    bool open();
    // One line, without its end; from any thread.
    void append(const QByteArray &line);

    QString folder() const override { return m_folder; }
    QStringList recentLines(int count) const override;
    QString filePath(int generation = 0) const;

    // The open file's descriptor, -1 when there is none: what a crash handler writes to.
    const std::atomic<int> &descriptor() const { return m_descriptor; }

private:
    bool openFile();
    void rotate();

    mutable QMutex m_mutex;
    QString m_folder;
    qint64 m_maxBytes;
    int m_kept;
    QFile m_file;
    qint64 m_size = 0;
    std::atomic<int> m_descriptor{-1};
};

} // namespace velmora
