#pragma once

#include "velmora_core_export.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QFile;
class QNetworkReply;
class QUrl;
class QVariant;

namespace velmora {

// The installer's file name: the address's last path segment, decoded, or "velmora-update" when
// that name could reach outside the update folder, name a Windows device or be cut short.
QString safeInstallerName(const QUrl &address);

// The whole size an attempt's progress is measured against, from the answer's Content-Length
// header (as the reply reads it) and the size the check announced; 0 when unknown.
qint64 progressWhole(bool append, qint64 have, const QVariant &contentLength,
                     std::optional<qint64> expected);

// Exactly 64 hexadecimal characters, in any case.
bool isSha256Text(const QString &text);

// SHA-256 fed as the bytes arrive, so that verifying a large installer needs no second pass.
class StreamingSha256
{
public:
    StreamingSha256();
    ~StreamingSha256();
    StreamingSha256(const StreamingSha256 &) = delete;
    StreamingSha256 &operator=(const StreamingSha256 &) = delete;

    void reset();
    void add(const char *data, qint64 size);
    // Feeds the file's first `size` bytes; false when it holds fewer or cannot be read.
    bool addFile(QFile &file, qint64 size);
    qint64 size() const { return m_size; }
    // Lower-case hexadecimal of what was fed so far; feeding may go on.
    QString hex() const;

private:
    struct Context;
    std::unique_ptr<Context> m_context;
    qint64 m_size = 0;
};

// Wakes a waiting download once per `arm`: at the reply's next sign of life (head, data, end) or
// when the limit passes. One wake-up per arming, because a wait resumes through a queued call and
// a second one still queued would resume a coroutine that has already moved on.
class VELMORA_CORE_EXPORT TransferWatch : public QObject
{
    Q_OBJECT

public:
    explicit TransferWatch(QNetworkReply *reply);

    void arm(std::chrono::milliseconds limit);
    bool timedOut() const { return m_timedOut; }

signals:
    void woke();

private:
    void wake(bool timedOut);

    QTimer m_timer;
    bool m_armed = false;
    bool m_timedOut = false;
};

} // namespace velmora
