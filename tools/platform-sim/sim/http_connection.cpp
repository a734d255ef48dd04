#include "sim/http_connection.h"

#include <QSslSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace velmora::sim {

HttpConnection::HttpConnection(QSslSocket *socket, RequestHandler handler, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(std::move(handler))
{
    m_socket->setParent(this);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleTimeoutMs);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (!m_busy)
            close();
    });
    connect(m_socket, &QSslSocket::readyRead, this, &HttpConnection::readIncoming);
    connect(m_socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
    m_idleTimer.start();
    // Bytes may have arrived together with the end of the handshake.
    QMetaObject::invokeMethod(this, &HttpConnection::readIncoming, Qt::QueuedConnection);
}

void HttpConnection::respond(const HttpResponse &response)
{
    if (!m_busy || m_closing)
        return;
    m_socket->write(response.serialize(m_keepAlive));
    m_busy = false;
    m_idleTimer.start();
    if (!m_keepAlive) {
        close();
        return;
    }
    QMetaObject::invokeMethod(this, &HttpConnection::processNext, Qt::QueuedConnection);
}

void HttpConnection::cut()
{
    m_closing = true;
    m_busy = false;
    m_socket->abort();
    deleteLater();
}

void HttpConnection::respondTruncated(const HttpResponse &response)
{
    if (!m_busy || m_closing)
        return;
    const QByteArray whole = response.serialize(false);
    const qsizetype headerEnd = whole.indexOf("\r\n\r\n") + 4;
    const qsizetype body = whole.size() - headerEnd;
    m_socket->write(whole.left(headerEnd + body / 2));
    m_busy = false;
    close();
}

void HttpConnection::reset()
{
#ifdef Q_OS_UNIX
    // A zero linger time makes the close an immediate reset instead of an orderly end.
    const linger immediate{1, 0};
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediate,
                 sizeof immediate);
#endif
    cut();
}

void HttpConnection::close()
{
    if (m_closing)
        return;
    m_closing = true;
    m_socket->disconnectFromHost();
}

void HttpConnection::readIncoming()
{
    if (m_closing)
        return;
    m_idleTimer.start();
    if (m_busy)
        return; // the next request is read once the current one is answered
    m_parser.append(m_socket->readAll());
    processNext();
}

void HttpConnection::processNext()
{
    if (m_busy || m_closing)
        return;
    if (m_socket->bytesAvailable() > 0)
        m_parser.append(m_socket->readAll());

    HttpRequest request;
    switch (m_parser.next(request)) {
    case HttpRequestParser::Result::NeedMore:
        if (m_parser.takeContinueRequest())
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        return;
    case HttpRequestParser::Result::Error:
        failRequest(m_parser.errorStatus(), m_parser.errorText());
        return;
    case HttpRequestParser::Result::Request:
        break;
    }
    m_busy = true;
    m_keepAlive = request.keepAlive();
    request.peer = m_socket->peerAddress();
    m_handler(this, request);
}

void HttpConnection::failRequest(int status, const QString &reason)
{
    HttpResponse response =
        HttpResponse::raw(status, "text/plain; charset=utf-8", reason.toUtf8() + '\n');
    m_socket->write(response.serialize(false));
    close();
}

} // namespace velmora::sim
