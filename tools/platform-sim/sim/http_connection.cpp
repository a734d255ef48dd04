/*
 * Drives one client socket: incoming bytes go to the parser, a complete request sets m_busy and
 * goes to the handler, and a respond function or cut() later ends that exchange. While m_busy is
 * set no further request is parsed, and once m_closing is set reading and answering do nothing. A
 * streamed body is advanced by pumpStream(), which the socket's write signals call again as its
 * buffers drain. After an answer on a kept-alive connection processNext() is queued, so a
 * pipelined request is served without waiting for new bytes.
 */
#include "sim/http_connection.h"

#include <QSslSocket>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace velmora::sim {
namespace {

// How much of a streamed body may wait in the socket's buffers, and the piece written at a time.
constexpr qint64 kStreamWindow = 256 * 1024;
constexpr qsizetype kStreamPiece = 64 * 1024;

// The status line and headers; Content-Length only when the length is known (0 or more).
QByteArray headOf(const HttpResponse &response, bool keepAlive, qint64 contentLength)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + "\r\n";
    out += "Server: velmora-platform-sim\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    if (contentLength >= 0)
        out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    return out;
}

} // namespace

HttpConnection::HttpConnection(QSslSocket *socket, RequestHandler handler, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(std::move(handler))
{
    m_socket->setParent(this);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleTimeoutMs);
    // The single shot may fire while the handler is still working; it is then ignored, and
    // answered() starts the timer afresh.
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (!m_busy)
            close();
    });
    connect(m_socket, &QSslSocket::readyRead, this, &HttpConnection::readIncoming);
    // Over TLS a byte waits first as plain text and then encrypted. pumpStream() counts both
    // buffers, so the draining of either must wake it.
    connect(m_socket, &QSslSocket::bytesWritten, this, &HttpConnection::pumpStream);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &HttpConnection::pumpStream);
    connect(m_socket, &QSslSocket::disconnected, this, &HttpConnection::endStream);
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
    answered();
}

void HttpConnection::answered()
{
    m_busy = false;
    m_idleTimer.start();
    if (!m_keepAlive) {
        close();
        return;
    }
    // Queued because the handler may answer from inside processNext(); a direct call would nest
    // deeper with each pipelined request.
    QMetaObject::invokeMethod(this, &HttpConnection::processNext, Qt::QueuedConnection);
}

void HttpConnection::respondStreamed(const HttpResponse &head, StreamedBody body)
{
    if (!m_busy || m_closing)
        return;
    // Without a length only the end of the connection marks the end of the body. This must precede
    // headOf(), which writes the Connection header from m_keepAlive.
    if (!body.announceLength)
        m_keepAlive = false;
    m_socket->write(headOf(head, m_keepAlive, body.announceLength ? body.length : -1));
    m_stream = std::make_unique<Stream>(Stream{std::move(body)});
    pumpStream();
}

// Writes until the body ends, a limit is reached or the socket holds enough. With length 100 KiB,
// pauseAfter 70 KiB and a pauseMs of 0 or more, the pieces are 64 and 6 KiB, then after the pause
// 30 KiB.
void HttpConnection::pumpStream()
{
    while (m_stream && !m_stream->paused && !m_closing) {
        const StreamedBody &body = m_stream->body;
        if (m_stream->sent == body.length) {
            endStream();
            answered();
            return;
        }
        if (m_stream->sent == body.closeAfter) {
            endStream();
            m_busy = false;
            close(); // an orderly close, so the bytes written so far still arrive
            return;
        }
        if (!m_stream->pausedOnce && m_stream->sent == body.pauseAfter) {
            m_stream->paused = true;
            m_stream->pausedOnce = true;
            if (body.pauseMs >= 0) {
                // The stream may end during the pause, hence the check; with `this` as context the
                // timer does not fire on a deleted connection.
                QTimer::singleShot(body.pauseMs, this, [this] {
                    if (m_stream) {
                        m_stream->paused = false;
                        pumpStream();
                    }
                });
            }
            return;
        }
        // The rest waits until the socket has passed on what it holds: signals bring us back.
        if (m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() >= kStreamWindow)
            return;
        // The checks above test for equality, so a piece must end exactly on the next limit and
        // not step over it.
        qint64 stop = body.length;
        if (body.closeAfter >= 0)
            stop = std::min(stop, qint64(body.closeAfter));
        if (!m_stream->pausedOnce && body.pauseAfter >= 0)
            stop = std::min(stop, qint64(body.pauseAfter));
        const qint64 piece = std::min(qint64(kStreamPiece), stop - m_stream->sent);
        if (m_socket->write(body.data.constData() + body.offset + m_stream->sent, piece) != piece)
            return; // the socket is going; its disconnection ends the stream
        m_stream->sent += piece;
        if (body.progress)
            body.progress(m_stream->sent, false);
    }
}

void HttpConnection::endStream()
{
    if (!m_stream)
        return;
    // Moved out first, so m_stream is already null when the callback runs and the ended call comes
    // once per stream.
    const std::unique_ptr<Stream> stream = std::move(m_stream);
    if (stream->body.progress)
        stream->body.progress(stream->sent, true);
}

void HttpConnection::cut()
{
    endStream();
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
    // The 4 keeps the blank line with the headers. A body of 101 bytes is announced as 101, but 50
    // are sent.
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
    // The option must be set by now, as cut() closes the descriptor. Off Unix this is a plain
    // abort.
    cut();
}

void HttpConnection::close()
{
    if (m_closing)
        return;
    m_closing = true;
    // Waits for pending writes, so an answer written just before still goes out.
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
    // Bytes that came while a request was in flight were left in the socket by readIncoming() and
    // are fetched here.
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
    // Set before the handler runs, since it may answer at once and respond() ignores calls while
    // not busy.
    m_busy = true;
    m_keepAlive = request.keepAlive();
    request.peer = m_socket->peerAddress();
    m_handler(this, request);
}

void HttpConnection::failRequest(int status, const QString &reason)
{
    HttpResponse response =
        HttpResponse::raw(status, "text/plain; charset=utf-8", reason.toUtf8() + '\n');
    // Written directly, because m_busy is not set here and respond() would drop it.
    m_socket->write(response.serialize(false));
    close();
}

} // namespace velmora::sim
