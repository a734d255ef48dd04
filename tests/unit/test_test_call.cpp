/*
 * Checks the verdict function on canned reports, then drives TestCall against a local simulator.
 * One simulator serves the whole run; before each test it is reset, a child is logged in, and a
 * new TestCall is built on a clock the test controls. start() asks for the call and poll() fetches
 * a report, which either settles the verdict or leaves the call followed. Tests steer the outcome
 * with overlays on the answers and faults on the route, set before the request they are meant for.
 */
#include "client_fixture.h"
#include "core/app_config.h"
#include "core/test_call.h"

#include "sim/platform_simulator.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// This account must exist in the simulator after a reset, because init uses the lookup result
// without checking it.
const QString kChild = QStringLiteral("maria.popescu@velmora.test");
const QString kRoute = QStringLiteral("me/test-call");

// Malformed text gives an empty object and no error, so a typo in a row would look like a report
// with no keys.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A count of 1 spends the fault on a single request, so the one after it is answered normally.
// Tests that keep the default of -1 do not limit it.
sim::Fault fault(sim::Fault::Kind kind, int times = -1, int delayMs = 0)
{
    sim::Fault made;
    made.kind = kind;
    made.times = times;
    made.delayMs = delayMs;
    return made;
}

} // namespace

// The test call's verdicts, and how it is followed against the simulator over HTTPS.
class TestCallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(m_simDir.path()), qPrintable(m_sim.errorString()));
        // Comes after the start, since the certificate path is asked of the running simulator.
        // Without this trust the HTTPS requests would fail.
        QVERIFY(trustDevelopmentAuthority(m_sim.caCertificatePath()));
    }

    void init()
    {
        m_sim.reset();
        m_sim.clearFaults();
        // With no delay the call is placed at once, so a countdown runs only in tests that ask for
        // one.
        m_sim.calls().setTestCallDelay(0);
        m_app.start(m_sim.port());
        const QString password = m_sim.auth().accountByEmail(kChild)->password;
        // The login result converts to false on success, hence the negation.
        QVERIFY(!QCoro::waitFor(m_app.api->login(kChild, password, false)));
        m_now = 1'000'000;
        // The clock counts milliseconds and is read through the lambda at each use, so a test can
        // let 91 seconds pass by adding to m_now.
        m_test = std::make_unique<TestCall>(*m_app.api, *m_app.session, [this] { return m_now; });
    }

    void cleanup()
    {
        // The test call holds references to the client and the session, so it has to go first.
        m_test.reset();
        m_app.clear();
    }

    void verdicts_data()
    {
        QTest::addColumn<QJsonObject>("report");
        // Seconds since the request as the app measures them, separate from the age that the
        // report itself carries.
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("goodNews");
        const QString win = QStringLiteral(". Așa va suna și când te cheamă instructorul.");
        // Common ending of the good verdicts. The "via" value picks the words before it: win_bg
        // for a closed window, bg for the background, and win or nothing for an open app.
        QTest::newRow("delivered, window closed")
            << object(R"({"sent":"ok","delivered":true,"lag":3,"info":{"via":"win_bg"}})")
            << qint64(5) << "✅ A sunat după 3 s, cu fereastra închisă" + win << true;
        // This "sent" value is a success just like "ok" and must not be taken for a provider
        // error.
        QTest::newRow("sent by the desktop path, app in the background")
            << object(R"({"sent":"windows-poll","delivered":true,"lag":2,"info":{"via":"bg"}})")
            << qint64(5) << "✅ A sunat după 2 s, cu aplicația în fundal" + win << true;
        QTest::newRow("delivered with the window open")
            << object(R"({"sent":"ok","delivered":true,"lag":1,"info":{"via":"win"}})") << qint64(5)
            << "✅ A sunat după 1 s, cu aplicația deschisă" + win << true;
        QTest::newRow("a lag of 6 is still good")
            << object(R"({"sent":"ok","delivered":true,"lag":6})") << qint64(5)
            << "✅ A sunat după 6 s, cu aplicația deschisă" + win << true;
        QTest::newRow("a lag of 7 is a warning")
            << object(R"({"sent":"ok","delivered":true,"lag":7,"info":{"via":"bg"}})") << qint64(5)
            << "⚠️ A sunat abia după 7 s (cu aplicația în fundal). Verifică internetul și "
               "încearcă din nou."
            << false;
        // A report without "sent" is not an error either; delivery alone is enough for good news.
        QTest::newRow("no lag reads as 0")
            << object(R"({"delivered":true})") << qint64(5)
            << "✅ A sunat după 0 s, cu aplicația deschisă" + win << true;
        // Any other non-empty "sent" text is an error code. It is shown in brackets and checked
        // first, so delivered being true does not help.
        QTest::newRow("provider error wins over delivery")
            << object(R"({"sent":"UNREGISTERED","delivered":true,"lag":1})") << qint64(5)
            << "❌ Google n-a primit apelul (UNREGISTERED). Ieși din aplicație, intră din nou și "
               "mai încearcă."
            << false;
        // The report's age decides here, not the elapsed time: 46 is over the limit of 45, while
        // the next row, at exactly 45, must still wait.
        QTest::newRow("sent, unseen after 46 s")
            << object(R"({"sent":"ok","age":46})") << qint64(50)
            << "❌ Apelul a plecat, dar aplicația nu l-a văzut în 45 s. Verifică internetul și "
               "încearcă din nou."
            << false;
        QTest::newRow("sent, 45 s is not yet late")
            << object(R"({"sent":"ok","age":45})") << qint64(50) << QString() << false;
        // Age matters only once the call was sent. Until then the elapsed time counts, and 60 s is
        // too early to give up.
        QTest::newRow("not sent, old age is not a verdict")
            << object(R"({"age":80})") << qint64(60) << QString() << false;
        // An empty "sent" means not sent. The bound is passed only above 90 s, so 91 gives up and
        // 90 in the next row does not.
        QTest::newRow("nothing known after 91 s")
            << object(R"({"sent":""})") << qint64(91)
            << "Nu știu încă ce s-a întâmplat — mai încearcă o dată." << false;
        QTest::newRow("nothing known at 90 s")
            << object(R"({})") << qint64(90) << QString() << false;
    }

    void verdicts()
    {
        QFETCH(QJsonObject, report);
        QFETCH(qint64, elapsed);
        QFETCH(QString, message);
        QFETCH(bool, goodNews);
        const std::optional<TestCallVerdict> verdict =
            testCallVerdict(TestCallReport::fromJson(report), elapsed);
        // An empty message column stands for "no verdict yet", in which case following goes on.
        QCOMPARE(verdict.has_value(), !message.isEmpty());
        if (verdict)
            QCOMPARE(*verdict, (TestCallVerdict{message, goodNews}));
    }

    // What the server answers to the request decides whether there is a call to follow.
    void theRequest_data()
    {
        QTest::addColumn<QJsonObject>("overlay");
        QTest::addColumn<int>("faultKind"); // -1: none
        QTest::addColumn<bool>("followed");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << QJsonObject() << -1 << true << 0 << QString();
        // The null replaces the simulator's delay of 0, so 10 is the client's own default and not
        // a value from the server.
        QTest::newRow("no delay given counts 10")
            << object(R"({"delay":null})") << -1 << true << 10 << QString();
        QTest::newRow("success without a call id")
            << object(R"({"call_id":null})") << -1 << false << 0
            << QStringLiteral("Nu s-a putut porni apelul de probă.");
        // An id of the wrong type is treated like a missing one, because there would be nothing to
        // follow.
        QTest::newRow("a call id that is text")
            << object(R"({"call_id":"soon"})") << -1 << false << 0 << TestCall::kStartFailed;
        QTest::newRow("server unreachable")
            << QJsonObject() << int(sim::Fault::Kind::Cut) << false << 0
            << QStringLiteral("Nu s-a putut conecta la server.");
    }

    void theRequest()
    {
        QFETCH(QJsonObject, overlay);
        QFETCH(int, faultKind);
        QFETCH(bool, followed);
        QFETCH(int, delay);
        QFETCH(QString, message);
        // The first overlay changes the answer to the request, the second the report read by later
        // follow-ups.
        m_sim.calls().setTestCallOverlays(overlay, {});
        if (faultKind >= 0)
            m_sim.setFault(kRoute, fault(sim::Fault::Kind(faultKind)));
        QCoro::waitFor(m_test->start());
        QCOMPARE(m_test->following(), followed);
        // Stays true after the request has succeeded; it drops only when the call is settled or
        // could not be started.
        QCOMPARE(m_test->starting(), followed);
        QCOMPARE(m_test->followingUp(), followed);
        QCOMPARE(m_test->delay(), delay);
        QCOMPARE(m_test->countingDown(), delay > 0);
        if (!followed)
            QCOMPARE(m_test->message(), message);
    }

    // The follow-up against the simulator: the call is placed at once and reported as the
    // overlay says.
    void followUpEndsWithTheVerdict()
    {
        m_sim.calls().setTestCallOverlays(
            {}, object(R"({"delivered":true,"lag":3,"info":{"via":"win_bg"}})"));
        QCoro::waitFor(m_test->start());
        QVERIFY(m_test->following());
        // One follow-up is enough, as the report already says delivered. The verdict must also end
        // all three states checked below.
        QCoro::waitFor(m_test->poll());
        QVERIFY(!m_test->following());
        QVERIFY(!m_test->followingUp());
        QVERIFY(!m_test->starting());
        QVERIFY(m_test->goodNews());
        QVERIFY(m_test->message().startsWith(QStringLiteral("✅ A sunat după 3 s")));
    }

    // Follow-ups overlap: an answer about the previous call must not decide the next one.
    void aLateAnswerAboutAnEarlierCallIsDropped()
    {
        m_sim.calls().setTestCallSent(QStringLiteral("ok"));
        QCoro::waitFor(m_test->start());
        // Kept to prove later that the second call got another id, which is what lets a late
        // answer be told apart.
        const qint64 first = *m_test->callId();
        m_sim.setFault(kRoute, fault(sim::Fault::Kind::Delay, 1, 1500));
        // A QCoro task starts running when it is called, so this request goes out now and uses up
        // the single delayed answer. The next follow-up overtakes it.
        QCoro::Task<> late = m_test->poll();
        // The earlier call fails on the next, quick, follow-up.
        m_sim.calls().setTestCallSent(QStringLiteral("UNREGISTERED"));
        QCoro::waitFor(m_test->poll());
        QVERIFY(!m_test->following());

        QCoro::waitFor(m_test->start());
        QVERIFY(m_test->callId() != first);
        // The slow answer arrives now and tells of the first call's failure.
        QCoro::waitFor(std::move(late));
        // Had the late failure been accepted, the second call would have stopped being followed
        // and would show the first call's error.
        QVERIFY(m_test->following());
        QVERIFY(m_test->message().isEmpty());
    }

    // A follow-up that fails decides nothing, not even the 90-second bound; the next one does.
    void aFailingFollowUpDecidesNothing()
    {
        QCoro::waitFor(m_test->start());
        // Moves the clock past the bound without waiting, so a verdict would be due if this
        // follow-up had an answer.
        m_now += 91'000;
        m_sim.setFault(kRoute, fault(sim::Fault::Kind::Status));
        QCoro::waitFor(m_test->poll());
        QVERIFY(m_test->following());
        QVERIFY(m_test->message().isEmpty());
        m_sim.clearFaults();
        // The clock has not moved since; the same 91 s now lead to the verdict because an answer
        // came back.
        QCoro::waitFor(m_test->poll());
        QVERIFY(!m_test->following());
        QCOMPARE(m_test->message(),
                 QStringLiteral("Nu știu încă ce s-a întâmplat — mai încearcă o dată."));
    }

    // Once stopped (the screen left), no answer counts and no timer runs.
    void stopDropsWhatIsOnItsWay()
    {
        // The report would be good news, so an empty message afterwards proves that it was ignored
        // and not merely undecided.
        m_sim.calls().setTestCallOverlays({}, object(R"({"delivered":true})"));
        QCoro::waitFor(m_test->start());
        QCoro::Task<> pending = m_test->poll();
        m_test->stop();
        // Awaited even though its answer is dropped, so that the coroutine ends before cleanup
        // destroys the object it runs on.
        QCoro::waitFor(std::move(pending));
        QVERIFY(m_test->message().isEmpty());
        QVERIFY(!m_test->countingDown());
        QVERIFY(!m_test->followingUp());
    }

    // The countdown lowers the delay once a tick and stops at 0.
    void theCountdownStopsAtZero()
    {
        m_sim.calls().setTestCallDelay(2);
        QCoro::waitFor(m_test->start());
        QCOMPARE(m_test->delay(), 2);
        // Seeing 1 before 0 shows that the delay falls step by step. These macros run the event
        // loop, which the countdown's timer needs.
        QTRY_COMPARE(m_test->delay(), 1);
        QTRY_COMPARE(m_test->delay(), 0);
        QVERIFY(!m_test->countingDown());
        // The end of the countdown is not the end of the call: following goes on until there is a
        // verdict.
        QVERIFY(m_test->following());
    }

private:
    // Members are destroyed in reverse order, so the simulator is gone before its directory is
    // removed.
    QTemporaryDir m_simDir;
    sim::PlatformSimulator m_sim;
    test::ClientFixture m_app;
    qint64 m_now = 0;
    std::unique_ptr<TestCall> m_test;
};

QTEST_GUILESS_MAIN(TestCallTest)
#include "test_test_call.moc"
