#pragma once

#include "sim/http_parser.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QSslSocket;

namespace velmora::sim {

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

    QSslSocket *m_socket;
    RequestHandler m_handler;
    HttpRequestParser m_parser;
    QTimer m_idleTimer;
    bool m_busy = false;
    bool m_keepAlive = true;
    bool m_closing = false;
};

} // namespace velmora::sim
