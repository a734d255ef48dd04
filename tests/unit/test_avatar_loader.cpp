/*
 * Downloads pictures with AvatarLoader from two local servers and checks the outcome and bytes it
 * reports. The simulator is started once and serves a small and an oversize picture at fixed
 * paths; a fault set on a path turns its answer into an error status, a cut connection or a delay.
 * EndlessServer stands beside it for a body without a length. A test builds its own loader, waits
 * for the returned task and compares the result. The simulator is reset before each test, so the
 * absolute request counts start from zero, while the pages added at the start have to survive that
 * reset.
 */
#include "core/app_config.h"
#include "core/avatar_loader.h"

#include "sim/platform_simulator.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using Outcome = AvatarDownload::Outcome;

namespace {

const QString kPicture = QStringLiteral("/avatars/ana.png");
const QString kHuge = QStringLiteral("/avatars/huge.png");

// The loader hands back the bytes as sent; decoding them is the cache's business.
QByteArray picture()
{
    QByteArray bytes("\x89PNG\r\n\x1a\n");
    // The values run from 0 to 250 and then repeat, so the body contains zero bytes and a period
    // that does not divide 4096. Cutting at a zero byte or losing a block would change the 4104
    // bytes in total.
    for (int i = 0; i < 4096; ++i)
        bytes.append(char(i % 251));
    return bytes;
}

sim::PageRoute servedAs(QByteArray body)
{
    // The body is captured by value because the handler runs on a later request, long after this
    // function has returned.
    return {{"GET"}, [body](const sim::HttpRequest &) {
                return sim::HttpResponse::raw(200, "image/png", body);
            }};
}

// Answers every request with a body that has no length and never ends, which the simulator (that
// always announces the length) cannot send.
class EndlessServer : public QObject
{
public:
    EndlessServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting clients, so the queue is
            // emptied.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // With no Content-Length, the client can learn the end of the body only from
                    // the closing of the connection, which this side never does.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                  "Connection: close\r\n\r\n");
                    socket->write(QByteArray(64 * 1024, 'x'));
                });
                // More whenever the last chunk has left, until the client hangs up.
                connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                    // Waiting for an empty buffer keeps about one chunk queued; writing on each
                    // signal would let the buffer grow with a slow reader.
                    if (socket->bytesToWrite() == 0)
                        socket->write(QByteArray(64 * 1024, 'x'));
                });
                // Deletion is deferred because the socket is still emitting its own signal here.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, which url() then reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/a.png").arg(m_server.serverPort()));
    }

private:
    QTcpServer m_server;
};

// With times left at 1 the fault is used up by the first request, which is what lets a second load
// of the same path succeed; -1 keeps it in force.
sim::Fault fault(sim::Fault::Kind kind, int delayMs = 0, int times = 1)
{
    sim::Fault made;
    made.kind = kind;
    made.delayMs = delayMs;
    made.times = times;
    return made;
}

} // namespace

// The avatar downloads against the platform simulator over HTTPS.
class AvatarLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(m_simDir.path()), qPrintable(m_sim.errorString()));
        QVERIFY(trustDevelopmentAuthority(m_sim.caCertificatePath()));
        m_sim.addPage(kPicture, servedAs(m_png));
        m_sim.addPage(kHuge, servedAs(QByteArray(AvatarLoader::kMaximumBytes + 1024 * 1024, 'x')));
    }

    void init() { m_sim.reset(); }

    void pictureLoads()
    {
        AvatarLoader loader;
        const AvatarDownload download = QCoro::waitFor(loader.load(address(kPicture)));
        QCOMPARE(download.outcome, Outcome::Loaded);
        QCOMPARE(download.bytes, m_png);
    }

    void brokenAnswersFail_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("faultKind");
        // -1 stands for no fault: here the unknown path alone makes the download fail.
        QTest::newRow("no such picture") << QStringLiteral("/avatars/nobody.png") << -1;
        QTest::newRow("error status") << kPicture << int(sim::Fault::Kind::Status);
        QTest::newRow("connection cut") << kPicture << int(sim::Fault::Kind::Cut);
    }

    void brokenAnswersFail()
    {
        QFETCH(QString, path);
        QFETCH(int, faultKind);
        // On every request: the network layer repeats a request whose connection was cut.
        if (faultKind >= 0)
            m_sim.setFault(path, fault(sim::Fault::Kind(faultKind), 0, -1));
        AvatarLoader loader;
        const AvatarDownload download = QCoro::waitFor(loader.load(address(path)));
        QCOMPARE(download.outcome, Outcome::Failed);
        QVERIFY(download.bytes.isEmpty());
    }

    void hungDownloadEndsAtTheBoundAndALaterOneLoads()
    {
        // Answers after a minute, far beyond the bound.
        m_sim.setFault(kPicture, fault(sim::Fault::Kind::Delay, 60'000));
        AvatarLoader loader;
        loader.setTimeout(std::chrono::milliseconds(300));
        const AvatarDownload hung = QCoro::waitFor(loader.load(address(kPicture)));
        QCOMPARE(hung.outcome, Outcome::TimedOut);
        const AvatarDownload later = QCoro::waitFor(loader.load(address(kPicture)));
        QCOMPARE(later.outcome, Outcome::Loaded);
        QCOMPARE(later.bytes, m_png);
        // The timed-out request did reach the server and used up the delay, so the second one was
        // answered at once.
        QCOMPARE(m_sim.requestCount(kPicture), 2);
    }

    void oversizePictureFailsWithoutBeingReadWhole_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("length announced") << true;
        QTest::newRow("endless body without a length") << false;
    }

    void oversizePictureFailsWithoutBeingReadWhole()
    {
        QFETCH(bool, announced);
        EndlessServer endless;
        AvatarLoader loader;
        const QUrl url = announced ? address(kHuge) : endless.url();
        const AvatarDownload download = QCoro::waitFor(loader.load(url));
        // An endless body read on would end at the time bound instead.
        QCOMPARE(download.outcome, Outcome::TooLarge);
        QVERIFY(download.bytes.isEmpty());
        // Staying under the limit shows that the announced length was enough to refuse. The
        // endless body has to be read up to the limit first, so nothing is asked of its count.
        if (announced)
            QCOMPARE_LT(download.received, AvatarLoader::kMaximumBytes);
    }

    void loaderGoneMidwayEndsTheDownload()
    {
        m_sim.setFault(kPicture, fault(sim::Fault::Kind::Delay, 60'000));
        auto *loader = new AvatarLoader;
        // Far beyond the test's own limit: only the loader's going can end the wait in time.
        loader->setTimeout(std::chrono::minutes(10));
        QCoro::Task<AvatarDownload> pending = loader->load(address(kPicture));
        // The request must have arrived before the loader is deleted, or the test would not catch
        // a download midway.
        QTRY_COMPARE(m_sim.requestCount(kPicture), 1);
        delete loader;
        const AvatarDownload download = QCoro::waitFor(std::move(pending));
        QCOMPARE(download.outcome, Outcome::Failed);
    }

private:
    QUrl address(const QString &path) const
    {
        QUrl url = m_sim.baseUrl();
        url.setPath(path);
        return url;
    }

    QTemporaryDir m_simDir;
    sim::PlatformSimulator m_sim;
    const QByteArray m_png = picture();
};

QTEST_MAIN(AvatarLoaderTest)
#include "test_avatar_loader.moc"
