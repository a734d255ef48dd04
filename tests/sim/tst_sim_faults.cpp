/*
 * Sets faults on one route of an in-process simulator and checks what an HTTP client then gets:
 * error pages, bad bytes, the wrong JSON shape, dropped connections or late answers. Each test
 * starts signed in, sets a fault through the control route or the C++ call, then requests that
 * route and inspects the reply. Fixture and token are made anew for each run, so a fault left
 * standing can't reach the next test. A fault has to be set before the request it is meant for.
 */
#include "sim_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTest>

using velmora::sim::Fault;

class TestSimFaults : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_fixture.reset(); }

    // Qt Test runs a _data slot first, then its test once per row, with init() and cleanup()
    // around each row.
    void eachFaultIsSeenByTheClient_data();
    void eachFaultIsSeenByTheClient();
    void delayAnswersNormallyButLate();
    void faultWithTimesWearsOff();
    void clearedFaultsStopAndOtherRoutesAreUntouched();
    void faultsAreSetFromCpp();

private:
    SimFixture &f() { return *m_fixture; }
    SimReply home() { return f().client->apiGet(f().api(u"me/home"_qs), m_token); }
    void setFault(const QJsonObject &fault)
    {
        const SimReply reply = f().client->post(
            f().control(u"fault"_qs), QJsonDocument(fault).toJson(QJsonDocument::Compact));
        QCOMPARE(reply.status, 200);
    }

    std::unique_ptr<SimFixture> m_fixture;
    QString m_token;
};

void TestSimFaults::init()
{
    m_fixture = std::make_unique<SimFixture>();
    m_token = f().signIn(u"maria.popescu@velmora.test"_qs, u"maria2024"_qs)[u"token"_qs].toString();
    QVERIFY(!m_token.isEmpty());
}

void TestSimFaults::eachFaultIsSeenByTheClient_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::newRow("status") << QJsonObject{{u"kind"_qs, u"status"_qs}, {u"status"_qs, 500}};
    QTest::newRow("invalid-utf8") << QJsonObject{{u"kind"_qs, u"invalid-utf8"_qs}};
    QTest::newRow("json-array") << QJsonObject{{u"kind"_qs, u"json-array"_qs}};
    QTest::newRow("cut") << QJsonObject{{u"kind"_qs, u"cut"_qs}};
    QTest::newRow("reset") << QJsonObject{{u"kind"_qs, u"reset"_qs}};
    QTest::newRow("truncated") << QJsonObject{{u"kind"_qs, u"truncated"_qs}};
}

void TestSimFaults::eachFaultIsSeenByTheClient()
{
    QFETCH(QJsonObject, fault);
    // Rows hold the kind and its parameters; the route is added here because they all target the
    // one home() requests.
    fault.insert(u"route"_qs, u"me/home"_qs);
    setFault(fault);
    const QString kind = fault[u"kind"_qs].toString();

    const SimReply reply = home();
    QVERIFY(reply.finished);
    if (kind == u"truncated"_qs) {
        // The headers arrived, the announced body never did.
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.error, QNetworkReply::RemoteHostClosedError);
        return;
    }
    // Neither kind gets as far as a status line, so the status stays 0 and the client has just a
    // network error to go by.
    if (kind == u"cut"_qs || kind == u"reset"_qs) {
        QCOMPARE(reply.status, 0);
        QVERIFY(reply.error != QNetworkReply::NoError);
        QVERIFY(reply.body.isEmpty());
        return;
    }
    // Of the kinds left, the HTTP 500 alone becomes a network error in Qt; the other two arrive
    // normally and are wrong in content.
    QCOMPARE(reply.error == QNetworkReply::NoError, kind != u"status"_qs);
    if (kind == u"status"_qs) {
        QCOMPARE(reply.status, 500);
        QVERIFY(reply.contentType.startsWith("text/html"));
        QVERIFY(reply.body.contains("<h1>500 Internal Server Error</h1>"));
    } else if (kind == u"invalid-utf8"_qs) {
        QCOMPARE(reply.status, 200);
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() returns a lazy object: the conversion to QString does the decoding, so
        // hasError() has to be read after it.
        const QString decoded = strict.decode(reply.body);
        QVERIFY(strict.hasError());
        // Apart from its bad bytes the body is a JSON object: only a strict decoder notices.
        QVERIFY(reply.body.startsWith("{\"success\":true"));
    } else {
        QCOMPARE(reply.status, 200);
        QVERIFY(QJsonDocument::fromJson(reply.body).isArray());
    }
}

void TestSimFaults::delayAnswersNormallyButLate()
{
    setFault({{u"route"_qs, u"me/home"_qs}, {u"kind"_qs, u"delay"_qs}, {u"ms"_qs, 400}});
    const SimReply reply = home();
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json()[u"success"_qs], QJsonValue(true));
    QVERIFY2(reply.elapsedMs >= 400, qPrintable(QString::number(reply.elapsedMs)));
}

void TestSimFaults::faultWithTimesWearsOff()
{
    setFault({{u"route"_qs, u"me/home"_qs},
              {u"kind"_qs, u"status"_qs},
              {u"status"_qs, 502},
              {u"times"_qs, 2}});
    QCOMPARE(home().status, 502);
    // Two uses were set and one is spent, so 1 is left; the next request takes it and the third
    // gets 200.
    QCOMPARE(f().client->get(f().control(u"faults"_qs))
                 .json()[u"faults"_qs][u"me/home"_qs][u"times"_qs]
                 .toInt(),
             1);
    QCOMPARE(home().status, 502);
    QCOMPARE(home().status, 200);
    // Faulted requests count too: 502, 502 and 200 make 3.
    QCOMPARE(f().simulator.requestCount(u"me/home"_qs), 3);
}

void TestSimFaults::clearedFaultsStopAndOtherRoutesAreUntouched()
{
    // Without times the fault holds until it is cleared, hence two faulted answers in a row.
    setFault({{u"route"_qs, u"me/home"_qs}, {u"kind"_qs, u"json-array"_qs}});
    QVERIFY(QJsonDocument::fromJson(home().body).isArray());
    QVERIFY(QJsonDocument::fromJson(home().body).isArray());
    QVERIFY(!f().signIn(u"luca.ionescu@velmora.test"_qs, u"luca2024"_qs).isEmpty());

    QCOMPARE(f().client->post(f().control(u"faults/clear"_qs), {}).status, 200);
    QCOMPARE(home().json()[u"success"_qs], QJsonValue(true));
}

void TestSimFaults::faultsAreSetFromCpp()
{
    Fault fault;
    fault.kind = Fault::Kind::Status;
    fault.status = 503;
    fault.times = 1;
    f().simulator.setFault(u"auth/refresh"_qs, fault);
    const SimReply reply = f().client->apiPost(f().api(u"auth/refresh"_qs), {});
    QCOMPARE(reply.status, 503);
    // The request above spent the single use, and a spent fault leaves the list.
    QVERIFY(f().simulator.faults().all().isEmpty());
}

QTEST_MAIN(TestSimFaults)
#include "tst_sim_faults.moc"
