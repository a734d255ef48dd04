/*
 * Runs the desktop notifier against a recording server on the session bus and checks what arrives
 * over D-Bus. A test that needs a server starts one, sets the capabilities it reports, and only
 * then initialises the notifier; the server's slots store each call for the test to compare.
 * Cleanup takes the server off the bus after each test, so the case without a server holds in
 * whatever order the tests run. The whole run is skipped when there is no session bus or the
 * service name is already taken.
 */
#include "platform/linux/freedesktop_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

#include <memory>

using namespace velmora;

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
// Names from the platform that look like tags.
const QString taggedTitle = QStringLiteral("📞 Ana <i>&</i> Ion te-a chemat în Arena");
const QString taggedBody = QStringLiteral("în <b>Sala</b> & \"Arena\" — ore de liniște");

} // namespace

// A notification server of the test's own on the session bus, recording what it is asked.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The members stand in the order of Notify's arguments, because Notify fills them by position.
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    QStringList capabilities;
    QList<Call> calls;

public slots:
    // The slot names here are the method names on the bus, so their capitals must stay.
    QStringList GetCapabilities() { return capabilities; }

    // The argument types make up the D-Bus signature callers must match. The returned id is the
    // number of calls so far, so the first is 1 and never 0, which the protocol does not allow as
    // an id.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout)
    {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        return uint(calls.size());
    }

    // The return value goes out first, then the reference parameters in order: name, vendor,
    // version, protocol version.
    QString GetServerInformation(QString &vendor, QString &version, QString &protocolVersion)
    {
        vendor = QStringLiteral("Velmora tests");
        version = QStringLiteral("1");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("recording server");
    }
};

// The notifier against a server on the real session bus. The server has a connection of its own,
// so every call crosses the bus daemon as it would to a real server.
class FreedesktopNotifierTest : public QObject
{
    Q_OBJECT

private slots:
    // A skip here skips every test in the class. With another server on the bus, the case without
    // a server would reach that one, and this server could not take the name.
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("No session bus; run the tests inside dbus-run-session");
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName))
            QSKIP("A notification server already runs on this session bus");
    }

    void noServerNoNotifications()
    {
        FreedesktopNotifier notifier;
        QVERIFY(!QCoro::waitFor(notifier.initialise()));
        QVERIFY(!QCoro::waitFor(notifier.permitted()));
        QVERIFY(!QCoro::waitFor(notifier.show({1, QStringLiteral("t"), QStringLiteral("b"), {}})));
    }

    // With "body-markup" the body must arrive escaped, so its tags show as text; without it the
    // same characters must arrive untouched, or the user would read "&lt;".
    void notifiesWithTheServersMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("expectedBody");
        QTest::newRow("markup") << QStringList{QStringLiteral("body"),
                                               QStringLiteral("body-markup")}
                                << QStringLiteral(
                                       "în &lt;b&gt;Sala&lt;/b&gt; &amp; &quot;Arena&quot;"
                                       " — ore de liniște");
        QTest::newRow("plain text") << QStringList{QStringLiteral("body")} << taggedBody;
    }

    void notifiesWithTheServersMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, expectedBody);
        NotificationServer &server = startServer();
        server.capabilities = capabilities;

        FreedesktopNotifier notifier;
        // waitFor runs an event loop while it waits. The server lives in this same thread, so its
        // slots can answer only because of that.
        QVERIFY(QCoro::waitFor(notifier.initialise()));
        QVERIFY(QCoro::waitFor(notifier.permitted()));
        DesktopNotifier::Notification notification{
            42, taggedTitle, taggedBody,
            QStringLiteral(R"({"type":"ARENA_ROOM","session_id":"12"})")};
        QVERIFY(QCoro::waitFor(notifier.show(notification)));

        // A failed comparison leaves the test, so constFirst() is never called on an empty list.
        QCOMPARE(server.calls.size(), 1);
        const NotificationServer::Call &call = server.calls.constFirst();
        QCOMPARE(call.appName, QStringLiteral("Velmora"));
        // 0 asks for a new notification; the 42 given above must not be sent as the id of one to
        // replace.
        QCOMPARE(call.replacesId, 0u);
        // The summary is plain text for every server; only the body may be read as markup.
        QCOMPARE(call.summary, taggedTitle);
        QCOMPARE(call.body, expectedBody);
        QVERIFY(call.actions.isEmpty());
        // -1 leaves the time on screen to the server.
        QCOMPARE(call.expireTimeout, -1);
        // The urgency is a byte on the wire; servers ignore any other type.
        QCOMPARE(call.hints.value(QStringLiteral("urgency")).metaType(),
                 QMetaType::fromType<uchar>());
        // 1 is normal urgency.
        QCOMPARE(call.hints.value(QStringLiteral("urgency")).toInt(), 1);
    }

    // Runs after every data row, also after a failed one, and does nothing if no server was
    // started.
    void cleanup()
    {
        if (!m_server)
            return;
        QDBusConnection connection(QStringLiteral("velmora-test-notifications"));
        // The name and the object must go before the server is destroyed. Disconnecting by name
        // does not close the connection yet, as the local copy still refers to it.
        connection.unregisterService(serviceName);
        connection.unregisterObject(objectPath);
        QDBusConnection::disconnectFromBus(connection.name());
        m_server.reset();
    }

private:
    // The reference stays valid until cleanup() resets m_server. The object is registered before
    // the name, so a caller that sees the name also finds the object.
    NotificationServer &startServer()
    {
        m_server = std::make_unique<NotificationServer>();
        QDBusConnection connection = QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("velmora-test-notifications"));
        if (!connection.registerObject(objectPath, m_server.get(),
                                       QDBusConnection::ExportAllSlots) ||
            !connection.registerService(serviceName))
            qFatal("cannot register the test's notification server");
        return *m_server;
    }

    // Null unless the current test started a server.
    std::unique_ptr<NotificationServer> m_server;
};

QTEST_GUILESS_MAIN(FreedesktopNotifierTest)
#include "test_freedesktop_notifier.moc"
