/*
 * Checks avatars that show initials until a picture has been downloaded, against a small HTTP
 * server on loopback. An avatar asks the AvatarCache for its address at a given pixel width; the
 * cache fetches the picture, scales it and reports loaded or failed. The server records
 * connections and requested paths, which is how the tests tell a fetch from a cache hit. Each test
 * has its own server and cache, so neither pictures nor counts carry over.
 */
#include "core/avatar_loader.h"
#include "elements/avatar_cache.h"
#include "elements/user_avatar.h"
#include "theme/brand.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace velmora;

// A picture server on loopback that counts what it is asked for.
class PictureServer : public QObject
{
    Q_OBJECT

public:
    PictureServer()
    {
        // Larger than any avatar here, so a cached width of 44 proves that the picture was scaled
        // down; the flat green is easy to recognise in a grabbed pixel.
        QImage picture(400, 400, QImage::Format_RGB32);
        picture.fill(QColor(0, 200, 0));
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        connect(&m_server, &QTcpServer::newConnection, this, &PictureServer::accept);
        // Port 0 lets the system pick a free one, so parallel runs do not collide; address() reads
        // it back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    // The scheme is only text: an https address still points at this plain server. The path goes
    // in last, so percent signs in it are not taken for placeholders.
    QString address(const QString &scheme, const QString &path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(scheme)
            .arg(m_server.serverPort())
            .arg(path);
    }

    // Counts every TCP connection, including those whose TLS handshake fails; requests holds only
    // the paths of GET requests that were read.
    int connections = 0;
    QStringList requests;

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                const QByteArray head = socket->readAll();
                // A TLS handshake does not begin with "GET ", so an https attempt is cut off here
                // and fails quickly.
                if (!head.startsWith("GET ")) {
                    socket->disconnectFromHost();
                    return;
                }
                // For "GET /ana.png HTTP/1.1" the second part is "/ana.png"; value() gives an
                // empty array if there is none.
                const QByteArray path = head.split(' ').value(1);
                // Recorded before any answer is chosen: the count below is 1 for the first hanging
                // request only because that request is already in the list.
                requests.append(QString::fromLatin1(path));
                // The first request for it gets no answer at all.
                if (path == "/hangs-once.png" &&
                    requests.count(QStringLiteral("/hangs-once.png")) == 1)
                    return;
                if (path == "/missing.png") {
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                  "Connection: close\r\n\r\n");
                } else {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(m_png.size()) +
                                  "\r\nConnection: close\r\n\r\n");
                    socket->write(m_png);
                }
                // Closes only after the data written above has been sent.
                socket->disconnectFromHost();
            });
            // Sockets are otherwise kept until the server goes. This also covers the unanswered
            // one, once the client gives up.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    QByteArray m_png;
};

class UserAvatarTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PictureServer> m_server;
    std::unique_ptr<AvatarCache> m_cache;

    // The avatar belongs to the parent and uses this test's cache. It is not shown here; one added
    // to a window that is already visible needs its own show().
    UserAvatar *avatar(const QString &url, QWidget *parent)
    {
        auto *made = new UserAvatar(QStringLiteral("Ana Pop"), url, 22, Brand::peach, Brand::night,
                                    std::nullopt, parent, m_cache.get());
        made->move(10, 10);
        return made;
    }

    // Samples 8 pixels below the middle. With initials showing, that spot has to be plain
    // background, since the failure test compares it with the exact background colour.
    static QColor centre(QWidget *widget)
    {
        return widget->grab().toImage().pixelColor(widget->width() / 2, widget->height() / 2 + 8);
    }

private slots:
    void init()
    {
        m_server = std::make_unique<PictureServer>();
        // Each test gets an empty cache of its own.
        m_cache = std::make_unique<AvatarCache>();
    }

    void cleanup()
    {
        // The cache goes first, so no download is still running against a server that has been
        // destroyed.
        m_cache.reset();
        m_server.reset();
    }

    // The prefix is matched with case, so "HTTPS" is not fetched; the relative row uses a bare
    // path without a host.
    void onlyAddressesBeginningWithHttpAreFetched_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("http") << QStringLiteral("http") << true;
        QTest::newRow("https") << QStringLiteral("https") << true;
        QTest::newRow("scheme in capitals") << QStringLiteral("HTTPS") << false;
        QTest::newRow("relative") << QString() << false;
    }

    void onlyAddressesBeginningWithHttpAreFetched()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, fetched);
        const QString url = scheme.isEmpty()
                                ? QStringLiteral("/uploads/ana.png")
                                : m_server->address(scheme, QStringLiteral("/ana.png"));
        QWidget window;
        window.resize(100, 100);
        UserAvatar *shown = avatar(url, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (fetched) {
            // A secure address reaches the (plain) server as a connection whose handshake fails:
            // the fetch was made, and the initials stay.
            QTRY_COMPARE(m_server->connections, 1);
        } else {
            // A fetch that must not happen gives no signal to wait for, so it gets a fixed time in
            // which to show up.
            QTest::qWait(300);
            QCOMPARE(m_server->connections, 0);
        }
        // With http the picture may or may not have arrived by now, so both are accepted; with any
        // other scheme there must be none.
        QVERIFY(!shown->showsPicture() || scheme == QLatin1String("http"));
    }

    void pictureReplacesTheInitialsAtTheShownSize()
    {
        QWidget window;
        window.resize(100, 100);
        UserAvatar *shown =
            avatar(m_server->address(QStringLiteral("http"), QStringLiteral("/ana.png")), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Initials while it loads.
        QCOMPARE(shown->initials(), QStringLiteral("AP"));
        QTRY_VERIFY(shown->showsPicture());
        QCOMPARE(centre(shown), QColor(0, 200, 0));
        // Pictures are cached by address and width together, so the lookup must use the width the
        // avatar asked for: 44 for radius 22 at ratio 1.
        const int width = UserAvatar::decodeWidth(22, window.devicePixelRatioF());
        QCOMPARE(m_cache
                     ->cached(m_server->address(QStringLiteral("http"), QStringLiteral("/ana.png")),
                              width)
                     .width(),
                 width);
    }

    // Twice the radius times the ratio, as a whole number: 2 x 22 x 1.25 is 55, and 2 x 24 x 1.3
    // is 62.4, which becomes 62.
    void decodeWidthIsTheDiameterInDevicePixels_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("width");
        QTest::newRow("radius 22 at 1") << 22.0 << 1.0 << 44;
        QTest::newRow("radius 22 at 1.25") << 22.0 << 1.25 << 55;
        QTest::newRow("radius 20 at 1.5") << 20.0 << 1.5 << 60;
        QTest::newRow("radius 24 at 1.3 rounds") << 24.0 << 1.3 << 62;
    }

    void decodeWidthIsTheDiameterInDevicePixels()
    {
        QFETCH(double, radius);
        QFETCH(double, ratio);
        QFETCH(int, width);
        QCOMPARE(UserAvatar::decodeWidth(radius, ratio), width);
    }

    void failureLeavesTheInitials()
    {
        QWidget window;
        window.resize(100, 100);
        UserAvatar *shown = avatar(
            m_server->address(QStringLiteral("http"), QStringLiteral("/missing.png")), &window);
        // Connected before the window is shown, so the failure cannot be missed.
        QSignalSpy failed(m_cache.get(), &AvatarCache::failed);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!shown->showsPicture());
        // The background is still painted where a picture would have covered it.
        QCOMPARE(centre(shown).rgb(), QColor(Brand::peach).rgb());
    }

    void hungDownloadIsNotKeptAndALaterRequestLoads()
    {
        AvatarLoader loader;
        // Short enough for the hung request to fail well within the default wait of QTRY_COMPARE.
        loader.setTimeout(std::chrono::milliseconds(300));
        m_cache->setLoader(&loader);
        const QString url =
            m_server->address(QStringLiteral("http"), QStringLiteral("/hangs-once.png"));
        QSignalSpy failed(m_cache.get(), &AvatarCache::failed);
        QSignalSpy loaded(m_cache.get(), &AvatarCache::loaded);
        m_cache->request(url, 44);
        QTRY_COMPARE(failed.count(), 1);
        // A failed download leaves nothing in the cache, not even a mark that would stop another
        // attempt.
        QVERIFY(m_cache->cached(url, 44).isNull());
        // Same address and width as before, but the server answers from the second request on.
        m_cache->request(url, 44);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(m_cache->cached(url, 44).width(), 44);
        // One request hung and one was answered; the cache did not retry on its own.
        QCOMPARE(m_server->requests.size(), 2);
    }

    void avatarsShareOneDownload()
    {
        QWidget window;
        window.resize(200, 100);
        const QString url = m_server->address(QStringLiteral("http"), QStringLiteral("/ana.png"));
        // Both ask for the same address and width before any answer is there, so the second has to
        // join the running download.
        UserAvatar *first = avatar(url, &window);
        UserAvatar *second = avatar(url, &window);
        second->move(100, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(first->showsPicture() && second->showsPicture());
        // A third, shown later, comes from the cache.
        UserAvatar *third = avatar(url, &window);
        third->show();
        // Checked without returning to the event loop, so the picture cannot have come over the
        // network.
        QVERIFY(third->showsPicture());
        QCOMPARE(m_server->requests, QStringList{QStringLiteral("/ana.png")});
    }
};

QTEST_MAIN(UserAvatarTest)
#include "test_user_avatar.moc"
