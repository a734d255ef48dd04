#pragma once

#include "sim/http_parser.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QSslSocket;

namespace velmora::sim {

// A body written piece by piece as the socket drains, so that a large file goes out without a
// whole copy of it in the socket's buffer, and so that it can stop part way as a bad network does.
struct StreamedBody
{
    QByteArray data; // shared with its owner; the body is `length` bytes of it from `offset`
    qsizetype offset = 0;
    qsizetype length = 0;
    bool announceLength = true; // false: no Content-Length; closing the connection ends the body
    qsizetype closeAfter = -1;  // closes the connection after this many body bytes
    qsizetype pauseAfter = -1;  // sends nothing more after this many body bytes...
    int pauseMs = -1;           // ...for this long, then the rest; -1: until the client leaves
    // Body bytes handed to the socket so far; `ended` once the body is over or the connection is.
    std::function<void(qint64 sent, bool ended)> progress;
};

// One client connection: reads requests one at a time (pipelined ones wait their turn), hands
// each to the server and writes its answer whenever the server has it, which may be much later.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    using RequestHandler = std::function<void(HttpConnection *, const HttpRequest &)>;

    static constexpr int kIdleTimeoutMs = 60 * 1000;

    // Takes ownership of the socket.
    HttpConnection(QSslSocket *socket, RequestHandler handler, QObject *parent);

    // Answers the request in flight, then goes on with the next one.
    void respond(const HttpResponse &response);
    // Drops the connection without an answer, as a crashed backend or a broken network does.
    void cut();
    // Answers with the head's status and headers and the body sent in pieces (the head's own body
    // is not sent).
    void respondStreamed(const HttpResponse &head, StreamedBody body);
    // Sends the headers and only half of the body, then closes: the announced length never comes.
    void respondTruncated(const HttpResponse &response);
    // Resets the connection (TCP RST) without an answer.
    void reset();
    // Closes the connection once everything written has gone out.
    void close();

private:
    void readIncoming();
    void processNext();
    void failRequest(int status, const QString &reason);
    void pumpStream();
    void endStream();
    void answered();

    struct Stream
    {
        StreamedBody body;
        qint64 sent = 0;
        bool paused = false;
        bool pausedOnce = false;
    };

    QSslSocket *m_socket;
    RequestHandler m_handler;
    HttpRequestParser m_parser;
    QTimer m_idleTimer;
    bool m_busy = false;
    bool m_keepAlive = true;
    bool m_closing = false;
    std::unique_ptr<Stream> m_stream;
};

} // namespace velmora::sim
