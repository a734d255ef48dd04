#pragma once

#include "velmora_platform_export.h"

#include <QObject>
#include <QString>

#include <memory>

namespace velmora {

// One instance per user session. The first start claims the session's instance; a later start
// brings the first one's window forward and leaves, before it starts anything of its own.
class VELMORA_PLATFORM_EXPORT SingleInstance : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // True when this process is the first instance.
    virtual bool claim() = 0;
    // From a later start: brings the first instance's window forward. False when that instance
    // has no window yet; nothing changes then.
    virtual bool bringFirstForward() = 0;
    // The first instance, once its window exists: takes requests from later starts.
    virtual bool listen(quintptr nativeWindow) = 0;

signals:
    // A later start asked for the window; the host shows, restores and raises it.
    void activationRequested();
};

// Windows: the session's named mutex; Linux: a lock file and a local socket.
std::unique_ptr<SingleInstance> makeSingleInstance(const QString &applicationId,
                                                   const QString &windowTitle);

} // namespace velmora
