/*
 * Tests how the simulator queues incoming calls, lists them to a signed-in client and ends them by
 * status, expiry or withdrawal, and how it records device registrations, test calls and call
 * replies. init() signs in two accounts before each test or row, so a test can act as either and
 * show that one does not see or change the other's calls. Calls enter through the control
 * interface or the simulator object; results are read from the API answer, the control snapshot
 * and board(), which all reflect one instance. Listing is more than a read: the first one stamps
 * the call, so the order of steps in a test matters.
 */
#include "sim_client.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using velmora::sim::CallOptions;

namespace {
const QString kMaria = QStringLiteral("maria.popescu@velmora.test");
const QString kLuca = QStringLiteral("luca.ionescu@velmora.test");
const QString kDevice = QStringLiteral("5f0c2a9e41d34b7c8e6a1b2c3d4e5f60");
// This endpoint is addressed by path instead of by route, and the request log counts it under the
// path as well.
const QString kReplyPath = QStringLiteral("/Modules/Arena/API/call-reply.php");

// Used for sending and for the expected raw text. QJsonObject keeps its keys sorted, so the same
// object gives the same bytes each time and recorded bodies can be compared exactly.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Works on its own copy. Tests use it to drop "left", which depends on timing, before comparing
// the rest of a call exactly.
QJsonObject without(QJsonObject object, const QString &key)
{
    object.remove(key);
    return object;
}
} // namespace

// The helpers under plain private are not slots, so Qt Test does not run them as tests.
class TestSimCalls : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_fixture.reset(); }

    void listsEachAccountsCallsInQueueOrder();
    void leftCountsDownUntilTheCallExpires();
    void statusesDecideWhetherACallIsStillListed_data();
    void statusesDecideWhetherACallIsStillListed();
    void refusedStatusesAreRecordedAndChangeNothing_data();
    void refusedStatusesAreRecordedAndChangeNothing();
    void rawRecordsAreListedVerbatimUntilWithdrawn();
    void routesNeedAToken_data();
    void routesNeedAToken();
    void registrationsAreRecordedPerAccountInOrder();
    void testCallIsListedAndFollowedUp();
    void testCallWaitsForItsDelay();
    void testCallRefusals_data();
    void testCallRefusals();
    void callReplyChecksTheSecretAndRecordsTheFields_data();
    void callReplyChecksTheSecretAndRecordsTheFields();
    void clearAndResetForgetCallsButNeverReuseIds();
    void controlRefusesBadInput_data();
    void controlRefusesBadInput();

private:
    SimFixture &f() { return *m_fixture; }
    // Direct access to the state that the control interface reports. The reference must not be
    // kept past cleanup().
    velmora::sim::CallBoard &board() { return f().simulator.calls(); }

    // Takes an object, so a test that has to send malformed or non-object bodies posts through the
    // client instead.
    SimReply control(const QString &name, const QJsonObject &body)
    {
        return f().client->post(f().control(name), compact(body));
    }
    // Queues a call over the control interface and gives its answer ({"call_id","secret"}).
    QJsonObject queue(const QJsonObject &call)
    {
        const SimReply reply = control(u"calls"_qs, call);
        // Warns rather than fails, since a check macro cannot return from a function with a
        // result. The caller then sees call_id 0 and fails on its own check.
        if (reply.status != 200)
            qWarning("queueing failed: %s", reply.body.constData());
        return reply.json();
    }
    QJsonObject snapshot() { return f().client->get(f().control(u"calls"_qs)).json(); }
    // Gives an empty object for an id not on the board. Its fields then read as undefined, for
    // which isNull() is false, so a check for a null field fails on a missing call instead of
    // passing by accident.
    QJsonObject snapshotOf(qint64 callId)
    {
        for (const QJsonValue &call : snapshot()[u"calls"_qs].toArray()) {
            if (call[u"call_id"_qs].toInteger() == callId)
                return call.toObject();
        }
        return {};
    }
    // Lists calls as the client does. The first listing of a call sets its first_listed_ms, so
    // checks for "not listed yet" must come before this.
    QJsonArray listed(const QString &token)
    {
        const SimReply reply = f().client->apiGet(f().api(u"me/calls"_qs), token);
        if (reply.status != 200 || reply.json()[u"success"_qs] != QJsonValue(true))
            qWarning("me/calls failed: %d %s", reply.status, reply.body.constData());
        return reply.json()[u"data"_qs][u"calls"_qs].toArray();
    }
    // Keeps the listed order. A call_id that is not an integer, as in some raw records, comes out
    // as 0.
    QList<qint64> listedIds(const QString &token)
    {
        QList<qint64> ids;
        for (const QJsonValue &call : listed(token))
            ids.append(call[u"call_id"_qs].toInteger());
        return ids;
    }
    // Same route as the listing; the HTTP method decides between reading calls and reporting a
    // status.
    SimReply postStatus(const QString &token, const QJsonObject &body)
    {
        return f().client->apiPost(f().api(u"me/calls"_qs), body, token);
    }
    SimReply followUp(const QString &token, const QString &id)
    {
        QUrl url = f().api(u"me/test-call"_qs);
        // The API URL already carries the route in its query, so the id is appended; setting a
        // query of "id=..." alone would lose the route. The id is text so that tests can send
        // something that is no number.
        url.setQuery(url.query() + u"&id="_qs + id);
        return f().client->apiGet(url, token);
    }

    std::unique_ptr<SimFixture> m_fixture;
    QString m_maria;
    QString m_luca;
};

void TestSimCalls::init()
{
    m_fixture = std::make_unique<SimFixture>();
    m_maria = f().signIn(kMaria, u"maria2024"_qs)[u"token"_qs].toString();
    m_luca = f().signIn(kLuca, u"luca2024"_qs)[u"token"_qs].toString();
    // If a sign-in fails here, Qt Test skips the test body, which spares misleading failures from
    // empty tokens.
    QVERIFY(!m_maria.isEmpty() && !m_luca.isEmpty());
}

void TestSimCalls::listsEachAccountsCallsInQueueOrder()
{
    // Started before the first call is queued, so the time measured later is at least the age of
    // any call.
    QElapsedTimer clock;
    clock.start();
    // Gives just the required field; the values expected below for this call are the simulator's
    // defaults.
    const QJsonObject first = queue({{u"email"_qs, kMaria}});
    const QJsonObject lucas = queue({{u"email"_qs, u"LUCA.Ionescu@velmora.test"_qs}});
    const QJsonObject second = queue({{u"email"_qs, kMaria},
                                      {u"session_id"_qs, QJsonValue::Null},
                                      {u"caller"_qs, u"Ioana"_qs},
                                      {u"what"_qs, u"Vulturii"_qs},
                                      {u"left"_qs, 20},
                                      {u"test"_qs, true}});
    QCOMPARE(first[u"ok"_qs], QJsonValue(true));
    // One counter serves all accounts, starting at 1001, so the first account's list holds 1001
    // and 1003 with the other account's 1002 between them.
    QCOMPARE(first[u"call_id"_qs].toInteger(), 1001);
    QCOMPARE(lucas[u"call_id"_qs].toInteger(), 1002);
    QCOMPARE(second[u"call_id"_qs].toInteger(), 1003);
    QCOMPARE(first[u"secret"_qs].toString().size(), 32);
    QVERIFY(first[u"secret"_qs] != second[u"secret"_qs]);
    // Null until a client has listed the call; this has to be read before the listing below.
    QVERIFY(snapshotOf(1001)[u"first_listed_ms"_qs].isNull());

    const QJsonArray calls = listed(m_maria);
    // Rounds up to whole seconds, giving the most that "left" may have dropped: 1200 ms becomes
    // (1200 + 999) / 1000 = 2.
    const qint64 elapsed = (clock.elapsed() + 999) / 1000;
    QCOMPARE(calls.size(), 2);
    // Apart from "left" the objects must match exactly, so any further key, such as the call's
    // secret, would fail here.
    QCOMPARE(without(calls[0].toObject(), u"left"_qs),
             (QJsonObject{{u"call_id"_qs, 1001},
                          {u"session_id"_qs, 4127},
                          {u"caller"_qs, u"Ioana Dumitrescu"_qs},
                          {u"what"_qs, u"Recapitulare Daniel 3"_qs},
                          {u"test"_qs, false}}));
    QCOMPARE(without(calls[1].toObject(), u"left"_qs),
             (QJsonObject{{u"call_id"_qs, 1003},
                          {u"session_id"_qs, QJsonValue::Null},
                          {u"caller"_qs, u"Ioana"_qs},
                          {u"what"_qs, u"Vulturii"_qs},
                          {u"test"_qs, true}}));
    // Whole seconds, rounded up: a call listed at once shows its full time.
    for (const auto &[call, full] : {std::pair{calls[0], 45}, std::pair{calls[1], 20}}) {
        QVERIFY(call[u"left"_qs].isDouble());
        // Example: after 1.2 s a 45 s call has 43.8 s left and shows 44, inside the permitted 43
        // to 45. A fixed value would fail on a slow machine.
        QVERIFY2(call[u"left"_qs].toInteger() <= full &&
                     call[u"left"_qs].toInteger() >= full - elapsed,
                 qPrintable(QString::number(call[u"left"_qs].toDouble())));
    }
    QCOMPARE(listedIds(m_luca), QList<qint64>{1002});

    const qint64 firstListed = snapshotOf(1001)[u"first_listed_ms"_qs].toInteger();
    // The minute of slack only proves that this is a current wall-clock time in milliseconds.
    QVERIFY(firstListed >= QDateTime::currentMSecsSinceEpoch() - 60000);
    // A second listing must leave the first time as it was.
    listed(m_maria);
    QCOMPARE(snapshotOf(1001)[u"first_listed_ms"_qs].toInteger(), firstListed);
    QCOMPARE(board().findCall(1001)->firstListedMs, firstListed);

    QVERIFY(!f().simulator.queueCall(u"nobody@velmora.test"_qs));
    // The refused call just before used up no id: the next one is 1004, directly after 1003.
    QCOMPARE(f().simulator.queueCall(kLuca)->callId, 1004);
    QCOMPARE(listedIds(m_luca), (QList<qint64>{1002, 1004}));
}

// Queues a normal call, one of 1.5 seconds and one with no time at all, then watches them drop out
// of the list as time passes, with no request that ends them.
void TestSimCalls::leftCountsDownUntilTheCallExpires()
{
    CallOptions brief;
    brief.leftSeconds = 1.5;
    CallOptions over;
    // Zero is accepted and means the call is over as soon as it is queued: it is on the board, but
    // not listed.
    over.leftSeconds = 0;
    const qint64 longId = f().simulator.queueCall(kMaria)->callId;
    const qint64 briefId = f().simulator.queueCall(kMaria, brief)->callId;
    const qint64 overId = f().simulator.queueCall(kMaria, over)->callId;
    QCOMPARE(snapshotOf(overId)[u"state"_qs].toString(), u"expired"_qs);
    QCOMPARE(listedIds(m_maria), (QList<qint64>{longId, briefId}));

    // Sends a new listing request on each try until the brief call is gone; the 10 s limit is
    // slack for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(!listedIds(m_maria).contains(briefId), 10000);
    QCOMPARE(snapshotOf(briefId)[u"state"_qs].toString(), u"expired"_qs);
    // An expired call has a null here, not 0 or a negative number.
    QVERIFY(snapshotOf(briefId)[u"left"_qs].isNull());
    // The other call has lost at least the 1.5 s that the brief one rang.
    const QJsonValue left = listed(m_maria).first()[u"left"_qs];
    // 45 - 1.5 = 43.5, which rounds up to 44, so that is the highest value possible. The low bound
    // allows for a slow run.
    QVERIFY2(left.toInteger() >= 1 && left.toInteger() <= 44,
             qPrintable(left.toVariant().toString()));
}

void TestSimCalls::statusesDecideWhetherACallIsStillListed_data()
{
    QTest::addColumn<QString>("status"); // "withdraw": the control call instead of a status
    QTest::addColumn<bool>("stillListed");
    QTest::addColumn<QString>("state");
    // A delivery report says that the client has the call, not that anyone answered, so it keeps
    // ringing.
    QTest::newRow("delivered") << u"delivered"_qs << true << u"ringing"_qs;
    QTest::newRow("accepted") << u"accepted"_qs << false << u"accepted"_qs;
    QTest::newRow("declined") << u"declined"_qs << false << u"declined"_qs;
    QTest::newRow("missed") << u"missed"_qs << false << u"missed"_qs;
    QTest::newRow("withdrawn") << u"withdraw"_qs << false << u"withdrawn"_qs;
}

// Queues two calls and ends or reports on one, so the test also shows that the other is left
// alone.
void TestSimCalls::statusesDecideWhetherACallIsStillListed()
{
    QFETCH(QString, status);
    QFETCH(bool, stillListed);
    QFETCH(QString, state);
    const qint64 id = queue({{u"email"_qs, kMaria}})[u"call_id"_qs].toInteger();
    const qint64 other = queue({{u"email"_qs, kMaria}})[u"call_id"_qs].toInteger();
    const QJsonObject info{{u"via"_qs, u"win_bg"_qs}, {u"app"_qs, u"2.0.8"_qs}};

    if (status == u"withdraw"_qs) {
        QCOMPARE(control(u"calls/withdraw"_qs, {{u"call_id"_qs, id}}).status, 200);
    } else {
        QJsonObject body{{u"call_id"_qs, id}, {u"status"_qs, status}};
        // Sent with one status only, so the rows cover both a stored info object and the null
        // recorded when there is none.
        if (status == u"delivered"_qs)
            body.insert(u"info"_qs, info);
        const SimReply reply = postStatus(m_maria, body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json()[u"success"_qs], QJsonValue(true));
        const QJsonArray statuses = snapshot()[u"statuses"_qs].toArray();
        // A single entry: neither the sign-ins nor the queueing added any.
        QCOMPARE(statuses.size(), 1);
        const QJsonObject recorded = statuses.first().toObject();
        QCOMPARE(recorded[u"email"_qs].toString(), kMaria);
        QCOMPARE(recorded[u"call_id"_qs].toInteger(), id);
        QCOMPARE(recorded[u"status"_qs].toString(), status);
        // A key missing from the request must appear in the record as an explicit null.
        QCOMPARE(recorded[u"info"_qs], body.value(u"info"_qs).isUndefined()
                                           ? QJsonValue(QJsonValue::Null)
                                           : QJsonValue(info));
        QCOMPARE(recorded[u"ok"_qs], QJsonValue(true));
        // The raw text is what arrived on the wire, which requires that apiPost() sends compact
        // JSON.
        QCOMPARE(recorded[u"raw"_qs].toString().toUtf8(), compact(body));
        QVERIFY(recorded[u"at_ms"_qs].toInteger() > 0);
    }
    QCOMPARE(listedIds(m_maria).contains(id), stillListed);
    QVERIFY(listedIds(m_maria).contains(other));
    const QJsonObject call = snapshotOf(id);
    QCOMPARE(call[u"state"_qs].toString(), state);
    QCOMPARE(call[u"listed"_qs].toBool(), stillListed);
    // Compares two truths: the time is null exactly when the status was not "delivered". Accepting
    // a call without a delivery report does not fill it in.
    QCOMPARE(call[u"delivered_ms"_qs].isNull(), status != u"delivered"_qs);
    // Null while the call rings and also after a withdrawal, which is done by the server side and
    // is no answer from the client. For "accepted" both halves are false, so a value is required.
    QCOMPARE(call[u"final_status"_qs].isNull(), stillListed || status == u"withdraw"_qs);
}

void TestSimCalls::refusedStatusesAreRecordedAndChangeNothing_data()
{
    // MINE and LUCAS stand for the ids of a call queued for Maria and one queued for Luca.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // With the quotes around it the id becomes text such as "1001", which must not be converted.
    QTest::newRow("call id as text")
        << QByteArray(R"({"call_id":"MINE","status":"accepted"})") << 400;
    // Becomes a number such as 1001.5, which must be refused and not cut to 1001.
    QTest::newRow("fractional call id")
        << QByteArray(R"({"call_id":MINE.5,"status":"accepted"})") << 400;
    QTest::newRow("no call id") << QByteArray(R"({"status":"accepted"})") << 400;
    QTest::newRow("unknown status") << QByteArray(R"({"call_id":MINE,"status":"ringing"})") << 400;
    QTest::newRow("status in other case")
        << QByteArray(R"({"call_id":MINE,"status":"Accepted"})") << 400;
    QTest::newRow("info not an object")
        << QByteArray(R"({"call_id":MINE,"status":"delivered","info":"win"})") << 400;
    // Ids start at 1001, so 999 cannot belong to a queued call.
    QTest::newRow("unknown call") << QByteArray(R"({"call_id":999,"status":"accepted"})") << 404;
    // Answered like an unknown id, so a client does not learn that another account has this call.
    QTest::newRow("another account's call")
        << QByteArray(R"({"call_id":LUCAS,"status":"accepted"})") << 404;
}

// A bad status from a signed-in client is logged with its raw body, but must not move any call.
// Compare routesNeedAToken(), where nothing is logged.
void TestSimCalls::refusedStatusesAreRecordedAndChangeNothing()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const qint64 mine = f().simulator.queueCall(kMaria)->callId;
    const qint64 lucas = f().simulator.queueCall(kLuca)->callId;
    // QFETCH gives a local copy, so replacing in it leaves the row intact. The ids are digits and
    // cannot be mistaken for the second placeholder.
    body.replace("MINE", QByteArray::number(mine)).replace("LUCAS", QByteArray::number(lucas));

    // Posted as raw bytes because some rows are defined by their exact text; the headers that
    // apiPost() would add are therefore set by hand.
    const SimReply reply = f().client->post(
        f().api(u"me/calls"_qs), body,
        {{"Authorization", "Bearer " + m_maria.toLatin1()}, {"Content-Type", "application/json"}});
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.json()[u"success"_qs], QJsonValue(false));
    QVERIFY(!reply.json()[u"message"_qs].toString().isEmpty());

    QCOMPARE(board().statuses().size(), 1);
    QCOMPARE(board().statuses().first().ok, false);
    QCOMPARE(board().statuses().first().raw, body);
    // The account comes from the token, since the body does not name one.
    QCOMPARE(board().statuses().first().email, kMaria);
    QCOMPARE(listedIds(m_maria), QList<qint64>{mine});
    QCOMPARE(listedIds(m_luca), QList<qint64>{lucas});
    // Matters most for the row with a bad "info": its status is valid, yet the delivery must not
    // be half applied.
    QVERIFY(!board().findCall(mine)->deliveredMs);
}

// Raw records let a test hand the client malformed calls. The board passes them through untouched
// and tracks them under ids of its own.
void TestSimCalls::rawRecordsAreListedVerbatimUntilWithdrawn()
{
    // A text id with a caller that is an object, an id far beyond any integer type, and a record
    // with nothing in it.
    const QList<QJsonObject> records = {
        QJsonDocument::fromJson(R"({"call_id":"77","left":12.5,"caller":{"n":1}})").object(),
        QJsonDocument::fromJson(R"({"call_id":1e300,"session_id":"x","test":"true"})").object(),
        QJsonObject(),
    };
    // The board's ids, not the call_id inside the records, which may be text, out of range or
    // missing. Withdrawing works with these.
    QList<qint64> ids;
    for (const QJsonObject &record : records) {
        // A raw record ignores "left": it rings until withdrawn.
        ids.append(
            queue({{u"email"_qs, kMaria}, {u"record"_qs, record}, {u"left"_qs, 0}})[u"call_id"_qs]
                .toInteger());
    }
    // An ordinary call queued last shows that both kinds share one list in queue order.
    const qint64 built = f().simulator.queueCall(kMaria)->callId;

    const QJsonArray calls = listed(m_maria);
    QCOMPARE(calls.size(), 4);
    // Nothing may be added, dropped or converted: the first record keeps "left" at 12.5 instead of
    // getting a countdown in whole seconds.
    for (qsizetype i = 0; i < records.size(); ++i)
        QCOMPARE(calls[i].toObject(), records[i]);
    QCOMPARE(calls[3][u"call_id"_qs].toInteger(), built);
    QCOMPARE(snapshotOf(ids[0])[u"record"_qs].toObject(), records[0]);
    QVERIFY(listedIds(m_luca).isEmpty());

    // Statuses for the board's id are recorded but do not stop a raw record.
    QCOMPARE(postStatus(m_maria, {{u"call_id"_qs, ids[0]}, {u"status"_qs, u"declined"_qs}}).status,
             200);
    QCOMPARE(listed(m_maria).size(), 4);
    // Withdrawn once through the object and once through the control interface below, so both ways
    // are covered.
    QVERIFY(board().withdraw(ids[0]));
    QCOMPARE(listed(m_maria).first().toObject(), records[1]);
    QCOMPARE(control(u"calls/withdraw"_qs, {{u"call_id"_qs, ids[1]}}).status, 200);
    // 4 - 2 = 2: the empty record and the ordinary call remain.
    QCOMPARE(listed(m_maria).size(), 2);
}

void TestSimCalls::routesNeedAToken_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("token"); // empty: no Authorization header
    // Five pairs of route and method, each without a token and with an unknown one, give ten rows.
    for (const auto &[route, method] :
         {std::pair{"auth/register-device", "POST"}, std::pair{"me/calls", "GET"},
          std::pair{"me/calls", "POST"}, std::pair{"me/test-call", "GET"},
          std::pair{"me/test-call", "POST"}}) {
        // addRow() formats the name, so a failing row can be told by its method and route.
        QTest::addRow("%s %s without token", method, route)
            << QString::fromLatin1(route) << QByteArray(method) << QString();
        QTest::addRow("%s %s with unknown token", method, route)
            << QString::fromLatin1(route) << QByteArray(method) << u"Zm9vYmFy"_qs;
    }
}

// The request is well formed for each route apart from its token, so the 401 cannot be caused by
// anything else.
void TestSimCalls::routesNeedAToken()
{
    QFETCH(QString, route);
    QFETCH(QByteArray, method);
    QFETCH(QString, token);
    const qint64 id = f().simulator.queueCall(kMaria)->callId;
    SimClient::Headers headers{{"Content-Type", "application/json"}};
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token.toLatin1()});
    QUrl url = f().api(route);
    // One URL and one body serve all the routes: the id is for the test-call follow-up, call_id
    // and status for reporting, device_id for registering and for starting a test call.
    url.setQuery(url.query() + u"&id="_qs + QString::number(id));
    const QByteArray body =
        compact({{u"call_id"_qs, id}, {u"status"_qs, u"accepted"_qs}, {u"device_id"_qs, kDevice}});
    const SimReply reply =
        method == "GET" ? f().client->get(url, headers) : f().client->post(url, body, headers);
    QCOMPARE(reply.status, 401);
    QCOMPARE(reply.json()[u"message"_qs].toString(), u"Token expirat"_qs);
    // The token is checked before anything is recorded, so such requests leave no trace on the
    // board.
    QVERIFY(board().statuses().isEmpty() && board().registrations().isEmpty());
    // Still just the queued call: no test call was started without a token.
    QCOMPARE(board().calls().size(), 1);
    // A refused listing must not count as the first one.
    QVERIFY(!board().findCall(id)->firstListedMs);
}

void TestSimCalls::registrationsAreRecordedPerAccountInOrder()
{
    const auto registration = [](const QString &version) {
        return QJsonObject{{u"device_id"_qs, kDevice},
                           {u"fcm_token"_qs, u""_qs},
                           {u"platform"_qs, u"windows"_qs},
                           {u"app_version"_qs, version},
                           {u"capabilities"_qs, u"arena_call_poll"_qs}};
    };
    // Alternates the accounts to show that there is one list in order of arrival. The last body is
    // empty and is accepted too: the simulator records what it gets and does not judge it.
    const QList<std::pair<QString, QJsonObject>> sent = {{m_maria, registration(u"2.0.8+20008"_qs)},
                                                         {m_luca, registration(u""_qs)},
                                                         {m_maria, QJsonObject()}};
    for (const auto &[token, body] : sent) {
        const SimReply reply =
            f().client->apiPost(f().api(u"auth/register-device"_qs), body, token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json()[u"success"_qs], QJsonValue(true));
    }
    const QJsonArray recorded = snapshot()[u"registrations"_qs].toArray();
    QCOMPARE(recorded.size(), 3);
    const QStringList emails{kMaria, kLuca, kMaria};
    for (qsizetype i = 0; i < recorded.size(); ++i) {
        // Each entry is filed under the owner of the token; the bodies carry no e-mail.
        QCOMPARE(recorded[i][u"email"_qs].toString(), emails[i]);
        QCOMPARE(recorded[i][u"body"_qs].toObject(), sent[i].second);
    }
    // The raw body keeps the keys in the order the client sent them.
    QCOMPARE(board().registrations().first().raw, compact(sent[0].second));
}

// Takes one test call through its life: started, listed, reported as delivered, then accepted,
// with the follow-up read after each step.
void TestSimCalls::testCallIsListedAndFollowedUp()
{
    // Without this the call would wait for the default delay and the listing below would be empty.
    QCOMPARE(control(u"test-call-delay"_qs, {{u"seconds"_qs, 0}}).status, 200);
    const SimReply started =
        f().client->apiPost(f().api(u"me/test-call"_qs), {{u"device_id"_qs, kDevice}}, m_maria);
    QCOMPARE(started.status, 200);
    const QJsonObject data = started.json()[u"data"_qs].toObject();
    QCOMPARE(data[u"delay"_qs].toInteger(), 0);
    const qint64 id = data[u"call_id"_qs].toInteger();
    // Test calls draw their ids from the same counter as queued ones.
    QVERIFY(id >= 1001);
    const QString idText = QString::number(id);

    const QJsonArray calls = listed(m_maria);
    QCOMPARE(calls.size(), 1);
    // A test call has no session, so session_id is null, and "test" is what marks it for the
    // client.
    QCOMPARE(without(calls[0].toObject(), u"left"_qs),
             (QJsonObject{{u"call_id"_qs, id},
                          {u"session_id"_qs, QJsonValue::Null},
                          {u"caller"_qs, u"Apel de probă"_qs},
                          {u"what"_qs, u"Arena"_qs},
                          {u"test"_qs, true}}));
    // A lower bound only, to allow for the time the requests take.
    QVERIFY(calls[0][u"left"_qs].toInteger() >= 40);
    QCOMPARE(snapshotOf(id)[u"device_id"_qs].toString(), kDevice);

    // Captures by reference and asks the server anew each time, so the same lambda serves before
    // and after each status.
    const auto follow = [&] {
        const SimReply reply = followUp(m_maria, idText);
        if (reply.status != 200)
            qWarning("follow-up failed: %s", reply.body.constData());
        return reply.json()[u"data"_qs].toObject();
    };
    QJsonObject state = follow();
    QCOMPARE(state[u"sent"_qs].toString(), u"windows"_qs);
    QCOMPARE(state[u"delivered"_qs], QJsonValue(false));
    // Before delivery the lag is left out altogether, while "info" is expected to be empty.
    QVERIFY(!state.contains(u"lag"_qs));
    QCOMPARE(state[u"info"_qs].toObject(), QJsonObject());
    QVERIFY(state[u"age"_qs].isDouble());
    QCOMPARE(state[u"answered"_qs], QJsonValue(false));

    const QJsonObject info{{u"via"_qs, u"win_bg"_qs}, {u"quiet"_qs, true}};
    postStatus(m_maria, {{u"call_id"_qs, id}, {u"status"_qs, u"delivered"_qs}, {u"info"_qs, info}});
    state = follow();
    QCOMPARE(state[u"delivered"_qs], QJsonValue(true));
    // Zero is a valid lag, as the report may follow at once; isDouble() makes sure that it is a
    // number and not a missing key read as 0.
    QVERIFY(state[u"lag"_qs].isDouble() && state[u"lag"_qs].toInteger() >= 0);
    QCOMPARE(state[u"info"_qs].toObject(), info);
    QCOMPARE(listedIds(m_maria), QList<qint64>{id});

    postStatus(m_maria, {{u"call_id"_qs, id}, {u"status"_qs, u"accepted"_qs}});
    state = follow();
    QCOMPARE(state[u"answered"_qs], QJsonValue(true));
    // The exact status appears next to the plain "answered" flag.
    QCOMPARE(state[u"status"_qs].toString(), u"accepted"_qs);
    QVERIFY(listed(m_maria).isEmpty());

    // The call was started earlier, yet the follow-up shows the new text: it is read when the
    // follow-up is asked for, not stored when the call starts.
    QCOMPARE(control(u"test-call-sent"_qs, {{u"sent"_qs, u"UNREGISTERED"_qs}}).status, 200);
    QCOMPARE(follow()[u"sent"_qs].toString(), u"UNREGISTERED"_qs);
}

// Checks the state during the delay and does not sit it out: the requests have to finish within
// the 10 seconds.
void TestSimCalls::testCallWaitsForItsDelay()
{
    QCOMPARE(snapshot()[u"test_call_delay"_qs].toInt(), 10);
    const SimReply started =
        f().client->apiPost(f().api(u"me/test-call"_qs), {{u"device_id"_qs, kDevice}}, m_maria);
    const QJsonObject data = started.json()[u"data"_qs].toObject();
    QCOMPARE(data[u"delay"_qs].toInteger(), 10);
    const qint64 id = data[u"call_id"_qs].toInteger();

    // A waiting call is on the board but not yet offered to the client.
    QVERIFY(listed(m_maria).isEmpty());
    QCOMPARE(snapshotOf(id)[u"state"_qs].toString(), u"waiting"_qs);
    const QJsonObject state = followUp(m_maria, QString::number(id)).json()[u"data"_qs].toObject();
    // Nothing has been sent so far, so the text is empty; the default "windows" shows up only
    // after the delay.
    QCOMPARE(state[u"sent"_qs].toString(), QString());
    // The age stays at 0 while the call waits and does not go negative.
    QCOMPARE(state[u"age"_qs].toInteger(), 0);
    QCOMPARE(state[u"delivered"_qs], QJsonValue(false));
}

void TestSimCalls::testCallRefusals_data()
{
    // "TEST": Maria's test call; "REAL": a call that is no test; "NONE": no id in the query.
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("asLuca");
    QTest::addColumn<int>("status");
    QTest::newRow("own test call") << u"TEST"_qs << false << 200;
    // Another account's test call and an ordinary call both get the 404 of an unknown id; 400 is
    // kept for an id that is missing or unreadable.
    QTest::newRow("someone else's test call") << u"TEST"_qs << true << 404;
    QTest::newRow("not a test call") << u"REAL"_qs << false << 404;
    QTest::newRow("unknown id") << u"999"_qs << false << 404;
    QTest::newRow("id not a number") << u"abc"_qs << false << 400;
    QTest::newRow("no id") << u"NONE"_qs << false << 400;
}

void TestSimCalls::testCallRefusals()
{
    QFETCH(QString, id);
    QFETCH(bool, asLuca);
    QFETCH(int, status);
    const qint64 test =
        f().client->apiPost(f().api(u"me/test-call"_qs), {{u"device_id"_qs, kDevice}}, m_maria)
            .json()[u"data"_qs][u"call_id"_qs]
            .toInteger();
    const qint64 real = f().simulator.queueCall(kMaria)->callId;
    // Rows such as "999" and "abc" contain neither placeholder and go out unchanged.
    id.replace(u"TEST"_qs, QString::number(test)).replace(u"REAL"_qs, QString::number(real));
    // Without an id the plain route is used, because followUp() would still add an empty "id=".
    const SimReply reply = id == u"NONE"_qs
                               ? f().client->apiGet(f().api(u"me/test-call"_qs), m_maria)
                               : followUp(asLuca ? m_luca : m_maria, id);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.json()[u"success"_qs], QJsonValue(status == 200));

    // Starting a test call needs a device id. The refusal must not add a call, so the board still
    // holds the two from above.
    const SimReply noDevice = f().client->apiPost(f().api(u"me/test-call"_qs), {}, m_maria);
    QCOMPARE(noDevice.status, 400);
    QCOMPARE(noDevice.json()[u"success"_qs], QJsonValue(false));
    QCOMPARE(board().calls().size(), 2);
}

void TestSimCalls::callReplyChecksTheSecretAndRecordsTheFields_data()
{
    // SECRET is the call's secret, OTHER the secret of another call, ID the call's id.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("fields"); // name, value, name, value...
    // URL-encoded form of the JSON object that the first row expects after decoding: %7B is {, %22
    // a quote, %3A a colon, %2C a comma.
    const QByteArray info = "%7B%22via%22%3A%22bg%22%2C%22lag%22%3A2%7D";
    QTest::newRow("right secret") << "call_id=ID&secret=SECRET&status=delivered&info=" + info << 200
                                  << QStringList{u"call_id"_qs, u"ID"_qs,
                                                 u"secret"_qs,  u"SECRET"_qs,
                                                 u"status"_qs,  u"delivered"_qs,
                                                 u"info"_qs,    uR"({"via":"bg","lag":2})"_qs};
    // A plus becomes a space, %C8%99 is one letter in two UTF-8 bytes, and %26 becomes an
    // ampersand that must not split the field, so decoding has to follow splitting.
    QTest::newRow("plus, escapes and UTF-8")
        << QByteArray("call_id=ID&secret=SECRET&status=quiet&info=ore+de+lini%C8%99te%26") << 200
        << QStringList{u"call_id"_qs, u"ID"_qs,    u"secret"_qs, u"SECRET"_qs,
                       u"status"_qs,  u"quiet"_qs, u"info"_qs,   u"ore de liniște&"_qs};
    // Fields are recorded even when the reply is refused, so a test can see what the client sent.
    QTest::newRow("wrong secret") << QByteArray("call_id=ID&secret=0000&status=delivered") << 403
                                  << QStringList{u"call_id"_qs, u"ID"_qs,     u"secret"_qs,
                                                 u"0000"_qs,    u"status"_qs, u"delivered"_qs};
    // A secret is good for its own call only, even if it is valid elsewhere.
    QTest::newRow("secret of another call")
        << QByteArray("call_id=ID&secret=OTHER&status=delivered") << 403
        << QStringList{u"call_id"_qs, u"ID"_qs,     u"secret"_qs,
                       u"OTHER"_qs,   u"status"_qs, u"delivered"_qs};
    QTest::newRow("no secret") << QByteArray("call_id=ID&status=delivered") << 403
                               << QStringList{u"call_id"_qs, u"ID"_qs, u"status"_qs,
                                              u"delivered"_qs};
    // An empty value is kept as a field, unlike the row above, where the field does not exist.
    QTest::newRow("empty secret") << QByteArray("call_id=ID&secret=&status=delivered") << 403
                                  << QStringList{u"call_id"_qs, u"ID"_qs,     u"secret"_qs,
                                                 u""_qs,        u"status"_qs, u"delivered"_qs};
    // Gets the same 403 as a wrong secret, not a 404, although the secret belongs to a real call.
    QTest::newRow("unknown call") << QByteArray("call_id=4242&secret=SECRET") << 403
                                  << QStringList{u"call_id"_qs, u"4242"_qs, u"secret"_qs,
                                                 u"SECRET"_qs};
    // ZZ is not hexadecimal, so the body cannot be decoded: 400 with an empty field list, though
    // the raw text is still recorded.
    QTest::newRow("malformed escape")
        << QByteArray("call_id=ID&secret=SECRET&info=%ZZ") << 400 << QStringList();
}

void TestSimCalls::callReplyChecksTheSecretAndRecordsTheFields()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QStringList, fields);
    const velmora::sim::QueuedCall call = *f().simulator.queueCall(kMaria);
    const velmora::sim::QueuedCall other = *f().simulator.queueCall(kLuca);
    // Takes a copy and returns it filled in. It serves the request and the expected fields alike,
    // so both carry the same id and secrets. Replacing is case-sensitive, so ID does not touch
    // "call_id".
    const auto fill = [&](QString text) {
        return text.replace(u"SECRET"_qs, call.secret)
            .replace(u"OTHER"_qs, other.secret)
            .replace(u"ID"_qs, QString::number(call.callId));
    };
    body = fill(QString::fromLatin1(body)).toLatin1();

    // Posted without a bearer token: the secret in the form is what authorises the reply.
    QUrl url = f().simulator.baseUrl();
    url.setPath(kReplyPath);
    const SimReply reply =
        f().client->post(url, body, {{"Content-Type", "application/x-www-form-urlencoded"}});
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.json()[u"ok"_qs], QJsonValue(status == 200));

    const QJsonArray replies = snapshot()[u"replies"_qs].toArray();
    QCOMPARE(replies.size(), 1);
    const QJsonObject recorded = replies.first().toObject();
    QCOMPARE(recorded[u"raw"_qs].toString().toLatin1(), body);
    QCOMPARE(recorded[u"http_status"_qs].toInt(), status);
    QCOMPARE(recorded[u"content_type"_qs].toString(), u"application/x-www-form-urlencoded"_qs);
    // Fields arrive as pairs of name and value, which keeps their order; they are flattened here
    // to the layout of the "fields" column.
    QStringList seen;
    for (const QJsonValue &field : recorded[u"fields"_qs].toArray())
        seen << field[0].toString() << field[1].toString();
    for (QString &field : fields)
        field = fill(field);
    QCOMPARE(seen, fields);
    // Only an authorised "delivered" counts as the call's delivery.
    const bool delivered = status == 200 && fields.contains(u"delivered"_qs);
    // The row with status "quiet" has the right secret too, but must leave the delivery time
    // unset.
    QCOMPARE(board().findCall(call.callId)->deliveredMs.has_value(), delivered);
    // Info arrives as text in the form and is parsed into an object, so the lag of 2 from the
    // first row can be read as a number.
    if (delivered)
        QCOMPARE(board().findCall(call.callId)->deliveredInfo[u"lag"_qs].toInt(), 2);
    QCOMPARE(f().simulator.requestCount(kReplyPath), 1);
}

// Ids go on counting through both kinds of clearing, so a late status for a forgotten call cannot
// hit a new one.
void TestSimCalls::clearAndResetForgetCallsButNeverReuseIds()
{
    const qint64 id = f().simulator.queueCall(kMaria)->callId;
    postStatus(m_maria, {{u"call_id"_qs, id}, {u"status"_qs, u"delivered"_qs}});
    f().client->apiPost(f().api(u"auth/register-device"_qs), {{u"device_id"_qs, kDevice}}, m_maria);
    QUrl url = f().simulator.baseUrl();
    url.setPath(kReplyPath);
    // Refused for its unknown call, yet recorded, which is enough to put an entry in "replies".
    f().client->post(url, "call_id=1&secret=x",
                     {{"Content-Type", "application/x-www-form-urlencoded"}});
    // Both settings are moved off their defaults, so that keeping them and restoring them can be
    // told apart.
    QCOMPARE(control(u"test-call-delay"_qs, {{u"seconds"_qs, 3}}).status, 200);
    QCOMPARE(control(u"test-call-sent"_qs, {{u"sent"_qs, u"ok"_qs}}).status, 200);

    const auto emptied = [this] {
        const QJsonObject all = snapshot();
        for (const char *list : {"calls", "statuses", "registrations", "replies"}) {
            if (!all[QLatin1String(list)].toArray().isEmpty())
                return false;
        }
        return true;
    };
    // Needs just one list with content; the later checks need all four to be empty.
    QVERIFY(!emptied());
    QCOMPARE(control(u"calls/clear"_qs, {}).status, 200);
    QVERIFY(emptied());
    QVERIFY(listed(m_maria).isEmpty());
    // Clearing drops the records but keeps the settings; a full reset, further down, restores
    // them.
    QCOMPARE(board().testCallDelay(), 3);
    QCOMPARE(board().testCallSent(), u"ok"_qs);

    const qint64 afterClear = f().simulator.queueCall(kMaria)->callId;
    // In numbers: 1001 before clearing, 1002 after it, and 1003 after the reset.
    QCOMPARE(afterClear, id + 1);
    // A reset also forgets the tokens, so from here on the test uses only the control interface
    // and the simulator object.
    QCOMPARE(control(u"reset"_qs, {}).status, 200);
    QVERIFY(emptied());
    QCOMPARE(board().testCallDelay(), 10);
    QCOMPARE(board().testCallSent(), u"windows"_qs);
    QCOMPARE(f().simulator.queueCall(kMaria)->callId, afterClear + 1);
}

// A 400 marks a request that is malformed or out of range, a 404 a well-formed one that names an
// unknown account or call.
void TestSimCalls::controlRefusesBadInput_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("call without e-mail") << u"calls"_qs << QByteArray(R"({"left":5})") << 400;
    QTest::newRow("call for unknown account")
        << u"calls"_qs << QByteArray(R"({"email":"nobody@velmora.test"})") << 404;
    QTest::newRow("negative left")
        << u"calls"_qs << QByteArray(R"({"email":"luca.ionescu@velmora.test","left":-1})") << 400;
    QTest::newRow("left as text") << u"calls"_qs
                                  << QByteArray(
                                         R"({"email":"luca.ionescu@velmora.test","left":"45"})")
                                  << 400;
    // 1e9 seconds is far over the 86400 of a day.
    QTest::newRow("left beyond a day")
        << u"calls"_qs << QByteArray(R"({"email":"luca.ionescu@velmora.test","left":1e9})") << 400;
    QTest::newRow("fractional session")
        << u"calls"_qs << QByteArray(R"({"email":"luca.ionescu@velmora.test","session_id":1.5})")
        << 400;
    QTest::newRow("caller not a text")
        << u"calls"_qs << QByteArray(R"({"email":"luca.ionescu@velmora.test","caller":7})") << 400;
    QTest::newRow("test as text") << u"calls"_qs
                                  << QByteArray(
                                         R"({"email":"luca.ionescu@velmora.test","test":"true"})")
                                  << 400;
    QTest::newRow("record not an object")
        << u"calls"_qs << QByteArray(R"({"email":"luca.ionescu@velmora.test","record":[]})") << 400;
    QTest::newRow("body not an object") << u"calls"_qs << QByteArray("[1]") << 400;
    QTest::newRow("withdraw without id") << u"calls/withdraw"_qs << QByteArray("{}") << 400;
    // Nothing is queued in this test, so no id can match.
    QTest::newRow("withdraw unknown call")
        << u"calls/withdraw"_qs << QByteArray(R"({"call_id":5})") << 404;
    QTest::newRow("negative delay")
        << u"test-call-delay"_qs << QByteArray(R"({"seconds":-1})") << 400;
    // The delay takes whole seconds only, unlike leftSeconds in CallOptions, which accepts 1.5.
    QTest::newRow("fractional delay")
        << u"test-call-delay"_qs << QByteArray(R"({"seconds":1.5})") << 400;
    QTest::newRow("sent not a text") << u"test-call-sent"_qs << QByteArray(R"({"sent":1})") << 400;
}

void TestSimCalls::controlRefusesBadInput()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // Sent as raw bytes, since a row such as "[1]" cannot be expressed as an object.
    const SimReply reply = f().client->post(f().control(path), body);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.json()[u"ok"_qs], QJsonValue(false));
    QVERIFY(!reply.json()[u"error"_qs].toString().isEmpty());
    // The full state is checked after each row, whichever path it used: a refused request must not
    // queue a call or change a setting, not even in part.
    QVERIFY(board().calls().isEmpty());
    QCOMPARE(board().testCallDelay(), 10);
    QCOMPARE(board().testCallSent(), u"windows"_qs);
}

QTEST_MAIN(TestSimCalls)
#include "tst_sim_calls.moc"
