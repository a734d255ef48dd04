/*
 * Talks to the simulator over a raw TLS socket, writing hand-made requests and checking the bytes
 * that come back. Each test starts with a new fixture and an encrypted connection from init(), and
 * cleanup() drops both. Incoming bytes collect in m_received through the readyRead handler, and
 * readUntil() waits on that buffer and empties it, so a test writes a request first and then reads
 * the answer.
 */
#include "sim_client.h"

#include <QSslSocket>
#include <QTest>

// The simulator's HTTP/1.1 handling as seen on the wire, below what QNetworkAccessManager shows.
class TestSimConnection : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pipelinedRequestsAreAnsweredInOrderEvenWhenDelayed();
    void malformedRequestIsRefusedAndClosed();
    void connectionCloseIsHonoured();
    void expectContinueIsAnswered();

private:
    // What arrived once it holds `count` times `marker`, or once the server has closed.
    QByteArray readUntil(const QByteArray &marker, int count = 1);

    std::unique_ptr<SimFixture> m_fixture;
    // Declared after the fixture, so default destruction also ends the connection before the
    // server.
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_received;
};

void TestSimConnection::init()
{
    m_fixture = std::make_unique<SimFixture>();
    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default CA list with the simulator's CA, against which its certificate is
    // checked in the handshake.
    tls.setCaCertificates({m_fixture->simulator.caCertificate()});
    m_socket->setSslConfiguration(tls);
    // Connected before the handshake starts, so no early bytes are missed.
    connect(m_socket.get(), &QSslSocket::readyRead, this,
            [this] { m_received += m_socket->readAll(); });
    m_received.clear();
    // The server runs on this thread: wait in the event loop, never in a blocking call.
    m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_fixture->simulator.port());
    QVERIFY(QTest::qWaitFor([this] { return m_socket->isEncrypted(); }, 10000));
}

void TestSimConnection::cleanup()
{
    m_socket.reset();
    m_fixture.reset();
}

// The marker is counted over the whole buffer, so bytes that came before the call count too. A
// marker that never comes turns this into a wait for the server to close.
QByteArray TestSimConnection::readUntil(const QByteArray &marker, int count)
{
    // A timeout shows in the caller's comparison of what arrived.
    [[maybe_unused]] const bool done = QTest::qWaitFor(
        [&] {
            return m_received.count(marker) >= count ||
                   m_socket->state() == QAbstractSocket::UnconnectedState;
        },
        10000);
    // Hands over the whole buffer, including bytes after the marker, and leaves it empty so the
    // next call cannot match old data.
    return std::exchange(m_received, {});
}

void TestSimConnection::pipelinedRequestsAreAnsweredInOrderEvenWhenDelayed()
{
    velmora::sim::Fault slow;
    slow.delayMs = 300;
    m_fixture->simulator.setFault(QStringLiteral("/slow"), slow);
    // Both requests leave in one write. The first is held for 300 ms, so a server that answered
    // each when ready would send the health answer first.
    m_socket->write("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"
                    "GET /_sim/health HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray answers = readUntil("\r\n\r\n", 2);
    const qsizetype notFound = answers.indexOf("HTTP/1.1 404 Not Found");
    const qsizetype healthy = answers.indexOf("{\"ok\":true}");
    // indexOf() gives -1 for a missing text, so this also fails when either answer is absent.
    QVERIFY2(notFound >= 0 && healthy > notFound, answers.constData());
    QCOMPARE(m_socket->state(), QAbstractSocket::ConnectedState);
}

void TestSimConnection::malformedRequestIsRefusedAndClosed()
{
    // z is not a hex digit, so %zz is no valid percent escape.
    m_socket->write("GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray answer = readUntil("never");
    QVERIFY2(answer.startsWith("HTTP/1.1 400 Bad Request\r\n"), answer.constData());
    QVERIFY(answer.contains("Connection: close"));
    QTRY_COMPARE(m_socket->state(), QAbstractSocket::UnconnectedState);
}

void TestSimConnection::connectionCloseIsHonoured()
{
    m_socket->write("GET /_sim/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // Waiting for the close yields the complete answer, which lets endsWith() check the body
    // below.
    const QByteArray answer = readUntil("never");
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
    QVERIFY(answer.endsWith("{\"ok\":true}"));
    QTRY_COMPARE(m_socket->state(), QAbstractSocket::UnconnectedState);
}

void TestSimConnection::expectContinueIsAnswered()
{
    const QByteArray body = R"({"email":"luca.ionescu@velmora.test","password":"luca2024"})";
    m_socket->write("POST /MOBILE%20APP/ZELK%20APP/api/v1/?route=auth%2Flogin HTTP/1.1\r\n"
                    "Host: x\r\nExpect: 100-continue\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n");
    // The body is still unsent here. The exact comparison fails if a final answer comes along with
    // the interim one.
    QCOMPARE(readUntil("\r\n\r\n"), QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    m_socket->write(body);
    const QByteArray answer = readUntil("\"success\":true}");
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
    QVERIFY(answer.contains("\"token\":"));
}

QTEST_MAIN(TestSimConnection)
#include "tst_sim_connection.moc"
