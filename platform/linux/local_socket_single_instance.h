#pragma once

#include "platform/single_instance.h"
#include "velmora_platform_export.h"

#include <QLocalServer>
#include <QLockFile>

#include <memory>

namespace velmora {

// The first start takes a lock file in the user's runtime folder (atomic, so two racing starts
// leave exactly one winner) and listens on a local socket; a later start asks it to come forward.
class VELMORA_PLATFORM_EXPORT LocalSocketSingleInstance : public SingleInstance
{
    Q_OBJECT

public:
    explicit LocalSocketSingleInstance(const QString &applicationId, QObject *parent = nullptr);
    ~LocalSocketSingleInstance() override;

    bool claim() override;
    // Returns whether the request was delivered; a first instance that is still starting does
    // not listen yet.
    bool bringFirstForward() override;
    bool listen(quintptr nativeWindow) override;

    QString lockPath() const;
    QString socketName() const;

private:
    static constexpr int timeoutMs = 2000;

    QString m_base;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

} // namespace velmora
