#include "local_socket_single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace velmora {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

} // namespace

LocalSocketSingleInstance::LocalSocketSingleInstance(const QString &applicationId, QObject *parent)
    : SingleInstance(parent)
    , m_base(QDir(runtimeFolder()).filePath(applicationId + QStringLiteral(".single")))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->canReadLine() && socket->readLine() == kActivate) {
                    emit activationRequested();
                    socket->write("ok\n");
                }
            });
        }
    });
}

LocalSocketSingleInstance::~LocalSocketSingleInstance() = default;

QString LocalSocketSingleInstance::lockPath() const
{
    return m_base + QStringLiteral(".lock");
}

QString LocalSocketSingleInstance::socketName() const
{
    return m_base + QStringLiteral(".sock");
}

bool LocalSocketSingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A lock left by a crashed instance is recognised by its dead process and taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    m_lock.reset();
    return false;
}

bool LocalSocketSingleInstance::listen(quintptr)
{
    // Only the lock holder gets here, so a socket file still on disk is a leftover.
    QLocalServer::removeServer(socketName());
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    return m_server.listen(socketName());
}

bool LocalSocketSingleInstance::bringFirstForward()
{
    QLocalSocket socket;
    socket.connectToServer(socketName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Wait for the answer so the first instance has acted before this process leaves.
    socket.waitForReadyRead(timeoutMs);
    return true;
}

} // namespace velmora
