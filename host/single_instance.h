#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>

namespace velmora {

// One instance per user session. The first start takes a lock file in the user's runtime
// folder (atomic, so two racing starts leave exactly one winner) and listens on a local socket;
// a later start asks it to come forward and leaves.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &applicationId, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance.
    bool claim();
    // Starts taking requests from later starts; called once the window exists.
    bool listen();
    // From a later start: asks the first instance to bring its window forward. Returns whether
    // the request was delivered; a first instance that is still starting does not listen yet.
    bool askFirstToActivate(int timeoutMs = 2000);

    QString lockPath() const;
    QString socketName() const;

signals:
    void activationRequested();

private:
    QString m_base;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

} // namespace velmora
