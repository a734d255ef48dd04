/*
 * Takes the desktop call service through sign-in, device registration, polling, ringing, the ways
 * a ring can end, sign-out and quit. A test queues calls in the simulator, starts or polls the
 * service, and then checks both ends: the statuses the simulator received, and what the fixture's
 * window, sound and screens recorded. The simulator runs for the whole class, while the fixture is
 * rebuilt for each test. Countdowns are ticked by hand and further polls are called directly, so
 * ring logic needs no real seconds; short waits are kept for showing that something did not
 * happen.
 */
#include "call_fixture.h"

#include "core/app_config.h"
#include "sim/api_routes.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

const QString kChild = QStringLiteral("maria.popescu@velmora.test");
// A sibling who signs in on the same computer.
const QString kSibling = QStringLiteral("luca.ionescu@velmora.test");

// The statuses the simulator received, as "id status" lines, sorted: "delivered" is not waited
// for, so a quick final status may overtake it on another connection.
QStringList statusLines(const sim::PlatformSimulator &simulator)
{
    QStringList lines;
    for (const sim::CallStatus &status : simulator.calls().statuses())
        lines.append(QString::number(status.callId.toInteger()) + u' ' + status.status.toString());
    // The order is that of the text: for one id "accepted" and "declined" sort before "delivered",
    // and "missed" after it. Expected lists have to be written in that order.
    lines.sort();
    return lines;
}

// A call listed verbatim, until withdrawn.
sim::CallOptions rawCall(const QJsonObject &record)
{
    // The record is passed on as given, so a key left out by a test is really absent from the list
    // and the service's own default shows.
    sim::CallOptions options;
    options.record = record;
    return options;
}

} // namespace

// Registration, the call poll and the ring's logic against the simulator over HTTPS.
class DesktopCallServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The simulator has to be up before its certificate path is used; without trust in that
        // authority the HTTPS requests of the tests would fail.
        QVERIFY2(m_sim.start(m_simDir.path()), qPrintable(m_sim.errorString()));
        QVERIFY(trustDevelopmentAuthority(m_sim.caCertificatePath()));
        // Read once and used after every reset, so a reset must leave this account and its
        // password in place.
        m_childPassword = m_sim.auth().accountByEmail(kChild)->password;
    }

    void init()
    {
        // The simulator is reset before the new fixture starts, so that the counts and statuses of
        // a test hold only its own traffic.
        m_sim.reset();
        m_app = std::make_unique<test::CallFixture>();
        m_app->start(m_sim);
    }

    void cleanup()
    {
        // Qt Test runs this after a failed check too, so a ring left open midway does not live on
        // into the next test.
        m_app->stop();
        m_app.reset();
    }

    void startRegistersAndPollsAtOnce()
    {
        // The sign-in comes before start(), since a signed-out service asks the server nothing.
        m_app->signIn(kChild, m_childPassword);
        m_app->calls->start();
        // The poll interval is an hour here: only an immediate first poll can be seen.
        QTRY_COMPARE(m_sim.requestCount(QStringLiteral("me/calls")), 1);
        QTRY_COMPARE(m_sim.calls().registrations().size(), 1);
        const QString deviceId = QCoro::waitFor(m_app->client.session->deviceId());
        // The body is compared byte for byte, so the order of the keys and the empty texts are
        // part of what is checked.
        QCOMPARE(m_sim.calls().registrations().first().raw,
                 QByteArray("{\"device_id\":\"") + deviceId.toUtf8() +
                     "\",\"fcm_token\":\"\",\"platform\":\"linux\",\"app_version\":\"\","
                     "\"capabilities\":\"arena_call_poll\"}");
        QVERIFY(m_app->calls->polling());

        // A sign-in after a sign-out: one more registration, the same single timer.
        m_app->calls->start();
        QTRY_COMPARE(m_sim.calls().registrations().size(), 2);
        // Gives a wrongly repeated poll time to show. The count stays at 1: the second start()
        // registers the device again but does not poll at once.
        QTest::qWait(200);
        QCOMPARE(m_sim.requestCount(QStringLiteral("me/calls")), 1);
    }

    void nothingIsAskedWhileSignedOut()
    {
        // The service made in init() polls hourly; it is dropped and the fixture started again
        // with an interval of 50 ms.
        m_app->calls.reset();
        m_app->start(m_sim, std::chrono::milliseconds(50));
        // A call is waiting, so the silence that follows is due to the missing sign-in and not to
        // an empty list.
        m_sim.queueCall(kChild);
        m_app->calls->start();
        // About eight poll intervals of 50 ms.
        QTest::qWait(400);
        QCOMPARE(m_sim.requestCount(QStringLiteral("me/calls")), 0);
        QCOMPARE(m_sim.requestCount(QStringLiteral("auth/register-device")), 0);
        QVERIFY(!m_app->calls->currentRing());
    }

    void callsRingOneAtATimeInServerOrder()
    {
        m_app->signIn(kChild, m_childPassword);
        const qint64 first = m_sim.queueCall(kChild)->callId;
        const qint64 second = m_sim.queueCall(kChild)->callId;
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        QCOMPARE(m_app->calls->currentRing()->call().callId, first);

        // A poll during a ring must leave that ring alone and open no second dialog, although
        // another call is listed.
        QCoro::waitFor(m_app->calls->poll());
        QCOMPARE(m_app->calls->currentRing()->call().callId, first);
        QCOMPARE(m_app->screens->openDialogs(), 1);

        // Waiting for the task means the reply has been dealt with before the slot is checked.
        QCoro::waitFor(m_app->calls->currentRing()->finish(QStringLiteral("declined")));
        QVERIFY(!m_app->calls->currentRing());
        QCoro::waitFor(m_app->calls->poll());
        QVERIFY(m_app->calls->currentRing());
        QCOMPARE(m_app->calls->currentRing()->call().callId, second);
        // The second call is reported as delivered only once it rings. While it waited behind the
        // first, nothing was sent for it.
        QTRY_COMPARE(statusLines(m_sim), QStringList({QString::number(first) + " declined",
                                                      QString::number(first) + " delivered",
                                                      QString::number(second) + " delivered"}));
    }

    void aWithdrawnCallStopsWithoutAReplyAndNeverRingsAgain()
    {
        m_app->signIn(kChild, m_childPassword);
        // A fixed id, so that the same call can be listed again further down.
        const qint64 id = m_sim.queueCall(kChild, rawCall({{"call_id", 77}}))->callId;
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        QVERIFY(!m_app->sound->playing.isEmpty());

        m_sim.calls().withdraw(id);
        // The service learns of a withdrawal from the list alone: a ringing call that is no longer
        // in it is stopped.
        QCoro::waitFor(m_app->calls->poll());
        QVERIFY(!m_app->calls->currentRing());
        QVERIFY(m_app->sound->playing.isEmpty());
        QCOMPARE(m_app->screens->openDialogs(), 0);

        // Listed again under the same id: this process has presented it once already.
        m_sim.queueCall(kChild, rawCall({{"call_id", 77}}));
        QCoro::waitFor(m_app->calls->poll());
        // The second poll makes sure the id is still remembered after having been skipped once.
        QCoro::waitFor(m_app->calls->poll());
        QVERIFY(!m_app->calls->currentRing());
        // A single line covers two rules: the withdrawal sent no reply, and the second listing was
        // not reported as delivered.
        QTRY_COMPARE(statusLines(m_sim), QStringList{"77 delivered"});
    }

    void recordsAreReadWithTheirDefaults_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("rings");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("left");
        QTest::addColumn<qint64>("sessionId");
        QTest::addColumn<bool>("test");
        // Fills in call id 501 only where the key is absent. An explicit null is not undefined, so
        // it is kept and the "call id null" row really sends null. The row is returned by
        // reference so that the other columns can be streamed on.
        auto row = [](const char *name, QJsonObject record) -> QTestData & {
            record.insert("call_id", record.value("call_id").isUndefined()
                                         ? QJsonValue(501)
                                         : record.value("call_id"));
            return QTest::newRow(name) << record;
        };
        // The defaults the other rows fall back to: "Arena ZEL", "Arena", 45 seconds, no room (0)
        // and not a test call.
        row("all absent", {}) << true << "Arena ZEL"
                              << "Arena" << 45 << 0ll << false;
        row("all given", {{"caller", "Ana"},
                          {"what", "Daniel 3"},
                          {"left", 30},
                          {"session_id", 12},
                          {"test", true}})
            << true << "Ana"
            << "Daniel 3" << 30 << 12ll << true;
        row("nulls",
            {{"caller", QJsonValue()}, {"left", QJsonValue()}, {"session_id", QJsonValue()}})
            << true << "Arena ZEL"
            << "Arena" << 45 << 0ll << false;
        // A caller or subject of another type is shown as its text rather than replaced by the
        // default.
        row("caller and what not texts", {{"caller", 5}, {"what", false}})
            << true << "5"
            << "false" << 45 << 0ll << false;
        // Only the value true marks a test call; the text "true" and the number 1 do not.
        row("test as a text", {{"test", "true"}}) << true << "Arena ZEL"
                                                  << "Arena" << 45 << 0ll << false;
        row("test as 1", {{"test", 1}}) << true << "Arena ZEL"
                                        << "Arena" << 45 << 0ll << false;
        // Mended: a wrong room or time left takes the default rather than stopping the ring.
        row("session id a text", {{"session_id", "12"}}) << true << "Arena ZEL"
                                                         << "Arena" << 45 << 0ll << false;
        row("session id fractional", {{"session_id", 12.5}}) << true << "Arena ZEL"
                                                             << "Arena" << 45 << 0ll << false;
        row("left a text", {{"left", "30"}}) << true << "Arena ZEL"
                                             << "Arena" << 45 << 0ll << false;
        // A fractional time is cut to whole seconds, 12.7 to 12, whereas a fractional room number
        // is refused and becomes 0.
        row("left fractional", {{"left", 12.7}}) << true << "Arena ZEL"
                                                 << "Arena" << 12 << 0ll << false;
        // Huge times are brought into a fixed range before they become an int: 1e300 ends at 1000
        // and -1e300 at -1.
        row("left huge", {{"left", 1e300}}) << true << "Arena ZEL"
                                            << "Arena" << 1000 << 0ll << false;
        row("left negative", {{"left", -1e300}}) << true << "Arena ZEL"
                                                 << "Arena" << -1 << 0ll << false;
        // Without a usable whole call id there is nothing to ring for or reply to, so the record
        // is passed over. The remaining columns are fillers, as the test returns before reading
        // them.
        row("call id a text", {{"call_id", "501"}}) << false << ""
                                                    << "" << 0 << 0ll << false;
        row("call id fractional", {{"call_id", 501.5}}) << false << ""
                                                        << "" << 0 << 0ll << false;
        row("call id huge", {{"call_id", 1e300}}) << false << ""
                                                  << "" << 0 << 0ll << false;
        row("call id null", {{"call_id", QJsonValue()}}) << false << ""
                                                         << "" << 0 << 0ll << false;
    }

    void recordsAreReadWithTheirDefaults()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, rings);
        m_app->signIn(kChild, m_childPassword);
        m_sim.queueCall(kChild, rawCall(record));
        // A good call listed after the odd one: an odd record must not hold it up.
        m_sim.queueCall(kChild, rawCall({{"call_id", 900}}));
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        const CallRing::Call call = m_app->calls->currentRing()->call();
        if (!rings) {
            // The odd record was skipped within the same poll and the next one rang; no status was
            // sent for the skipped one.
            QCOMPARE(call.callId, 900);
            QTRY_COMPARE(statusLines(m_sim), QStringList{"900 delivered"});
            return;
        }
        QCOMPARE(call.callId, 501);
        QTEST(call.caller, "caller");
        QTEST(call.what, "what");
        QTEST(call.secondsLeft, "left");
        QTEST(call.sessionId, "sessionId");
        QTEST(call.test, "test");
        // The good call 900 waits its turn and must not have been reported.
        QTRY_COMPARE(statusLines(m_sim), QStringList{"501 delivered"});
    }

    void aMalformedAnswerEndsThePollQuietly_data()
    {
        QTest::addColumn<QJsonValue>("calls");
        QTest::newRow("not a list") << QJsonValue(QStringLiteral("x"));
        QTest::newRow("elements not objects") << QJsonValue(QJsonArray{1, "a", QJsonValue()});
    }

    void aMalformedAnswerEndsThePollQuietly()
    {
        QFETCH(QJsonValue, calls);
        // Takes the place of the simulator's own route. The value is captured by copy because the
        // handler is called long after this statement.
        m_sim.addApiRoute(QStringLiteral("me/calls"),
                          {{"GET", "POST"}, true, [calls](const sim::ApiCall &) {
                               return sim::success(QJsonObject{{"calls", calls}});
                           }});
        m_app->signIn(kChild, m_childPassword);
        m_app->calls->start();
        QTRY_COMPARE(m_sim.requestCount(QStringLiteral("me/calls")), 1);
        // waitFor() rethrows what the task throws, so this line also checks that an odd answer
        // does not come out of poll() as an exception.
        QCoro::waitFor(m_app->calls->poll());
        QVERIFY(!m_app->calls->currentRing());
        // Back to the simulator's own route for the tests after this one.
        sim::addCallRoutes(m_sim);
    }

    void deliveryInfoDescribesTheDevice_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QByteArray>("info");
        QTest::newRow("in front") << true << false << QByteArray("{\"via\":\"win\",\"app\":\"\"");
        QTest::newRow("in the tray")
            << false << false << QByteArray("{\"via\":\"win_bg\",\"app\":\"\"");
        // Shares the prefix of the tray row because the window is hidden in both; the quiet mark
        // stands at the end of the body and is checked separately.
        QTest::newRow("quiet hours")
            << false << true << QByteArray("{\"via\":\"win_bg\",\"app\":\"\"");
    }

    void deliveryInfoDescribesTheDevice()
    {
        QFETCH(bool, visible);
        QFETCH(bool, quiet);
        QFETCH(QByteArray, info);
        // Has to be set before the call arrives, since presenting a ring can show the window and
        // change what is reported.
        m_app->window->visible = visible;
        if (quiet) {
            // Both are needed for a quiet call: the preference switched on and a clock that reads
            // 23:30.
            m_app->client.preferences->setBoolean(QStringLiteral("arena_quiet_on"), true);
            m_app->clock = QDateTime(QDate(2026, 12, 15), QTime(23, 30));
        }
        m_app->signIn(kChild, m_childPassword);
        m_sim.queueCall(kChild);
        // Drops what starting and signing in logged, so the checks below see only what the ring
        // did.
        m_app->log.clear();
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        QTRY_COMPARE(m_sim.calls().statuses().size(), 1);
        const QByteArray raw = m_sim.calls().statuses().first().raw;
        // The 7 is the length of "info": with its quotes and colon, so start points at the opening
        // brace of the info object.
        const int start = raw.indexOf("\"info\":") + 7;
        QVERIFY2(raw.mid(start).startsWith(info), raw.constData());
        QVERIFY(raw.contains("\"model\":"));
        // The mark has to be the last key of info, followed by the braces that close info and the
        // body. For a call that is not quiet it must not be there.
        QCOMPARE(raw.endsWith(",\"quiet\":true}}"), quiet);
        QCOMPARE(m_app->calls->currentRing()->call().quiet, quiet);
        // A quiet call neither raises the window nor sounds; it still counts down.
        QCOMPARE(m_app->log.contains(QStringLiteral("sound.play")), !quiet);
        QCOMPARE(m_app->log.contains(QStringLiteral("window.show")), !quiet);
        QCOMPARE(m_app->log.contains(QStringLiteral("window.on_top")), !quiet);
        QCOMPARE(m_app->screens->openDialogs(), 1);
        // A plain pointer that does not keep the ring alive. The countdown ends within the 45
        // ticks, and the pointer is not used after the loop.
        CallRing *ring = m_app->calls->currentRing();
        for (int i = 0; i < 45; ++i)
            ring->tick();
        QTRY_COMPARE(m_sim.calls().statuses().size(), 2);
        QCOMPARE(m_sim.calls().statuses().last().status.toString(), QStringLiteral("missed"));
        QVERIFY(!m_app->calls->currentRing());
    }

    void pollsDoNotOverlap()
    {
        m_app->calls.reset();
        m_app->start(m_sim, std::chrono::milliseconds(50));
        m_app->signIn(kChild, m_childPassword);
        sim::Fault slow;
        slow.kind = sim::Fault::Kind::Delay;
        slow.delayMs = 600;
        m_sim.setFault(QStringLiteral("me/calls"), slow);
        m_app->calls->start();
        QTest::qWait(1000);
        // Overlapping polls would have sent about twenty by now.
        QVERIFY(m_sim.requestCount(QStringLiteral("me/calls")) <= 3);
        m_sim.clearFaults();
    }

    void quitStopsThePollAndWhatItWasAbout()
    {
        m_app->signIn(kChild, m_childPassword);
        sim::Fault slow;
        slow.kind = sim::Fault::Kind::Delay;
        slow.delayMs = 300;
        m_sim.setFault(QStringLiteral("me/calls"), slow);
        m_sim.queueCall(kChild);
        m_app->calls->start();
        // The request must have reached the server before quit(), or there would be no poll in
        // flight to test.
        QTRY_COMPARE(m_sim.requestCount(QStringLiteral("me/calls")), 1);
        // The answer of the poll in flight arrives after the quit: it must not ring.
        QCoro::waitFor(m_app->calls->quit());
        // Twice the delay of 300 ms, so the late answer has certainly had its chance to ring.
        QTest::qWait(600);
        QVERIFY(!m_app->calls->currentRing());
        QVERIFY(!m_app->calls->polling());
        // A call that did not ring must not be reported as delivered either.
        QVERIFY(m_sim.calls().statuses().isEmpty());
        QVERIFY(m_app->log.contains(QStringLiteral("tray.remove")));
        // The order matters: the hold on closing is lifted first and the window destroyed last.
        QCOMPARE(m_app->log.mid(m_app->log.size() - 2),
                 QStringList({"window.prevent_close", "window.destroy"}));
        QVERIFY(!m_app->window->preventClose);
        m_sim.clearFaults();
    }

    void theSessionsEndStopsTheRing()
    {
        m_app->signIn(kChild, m_childPassword);
        m_sim.queueCall(kChild);
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        // A QPointer turns null when its object is destroyed, which shows below that the service
        // was the ring's last owner.
        const QPointer<CallRing> ring = m_app->calls->currentRing();
        m_app->calls->endSession();
        // Checked without returning to the event loop: ending the session must take effect within
        // the call itself.
        QVERIFY(!m_app->calls->currentRing());
        QVERIFY(m_app->sound->playing.isEmpty());
        QCOMPARE(m_app->screens->openDialogs(), 0);
        QVERIFY(ring.isNull());
        QTest::qWait(100);
        // The one status is the "delivered" sent when the ring began; signing out must not send a
        // refusal in the user's name.
        QCOMPARE(m_sim.calls().statuses().size(), 1);
    }

    void aRingWhoseWindowFailsStillRings()
    {
        // A window that cannot be shown must not cost the user the call: the dialog and the sound
        // still have to come.
        m_app->window->failShow = true;
        m_app->signIn(kChild, m_childPassword);
        m_sim.queueCall(kChild);
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        QCOMPARE(m_app->screens->openDialogs(), 1);
        QVERIFY(!m_app->sound->playing.isEmpty());
    }

    void theJourneySaysWhetherTheRingSounds_data()
    {
        QTest::addColumn<bool>("soundFails"); // as with no audio output
        QTest::addColumn<QString>("line");
        QTest::newRow("it sounds") << false << QStringLiteral("ring sound started");
        QTest::newRow("it cannot sound") << true << QStringLiteral("ring sound failed");
    }

    void theJourneySaysWhetherTheRingSounds()
    {
        QFETCH(bool, soundFails);
        QFETCH(QString, line);
        m_app->sound->fail = soundFails;
        m_app->signIn(kChild, m_childPassword);
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.journey.debug=true"));
        // Clears the filter on every way out, including a failed check, which returns from the
        // function early.
        const auto quiet = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        // ignoreMessage() also demands the message: the test fails if it is not logged. Both lines
        // are registered before start(), as the first poll may log them at once.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^call polled$")));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
        m_sim.queueCall(kChild);
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        // A sound that fails leaves the ring itself standing, so only the playing file differs
        // between the rows.
        QCOMPARE(m_app->sound->playing.isEmpty(), soundFails);
    }

    void aRingThatCannotBePresentedFreesTheSlot()
    {
        // Makes the dialog fail, so the ring of the first call cannot be set up.
        m_app->screens->failDialog = true;
        m_app->signIn(kChild, m_childPassword);
        const qint64 first = m_sim.queueCall(kChild)->callId;
        const qint64 second = m_sim.queueCall(kChild)->callId;
        m_app->calls->start();
        // One status for the first call and none for the second, which was not tried within the
        // same poll.
        QTRY_COMPARE(m_sim.calls().statuses().size(), 1);
        QVERIFY(!m_app->calls->currentRing());
        QVERIFY(m_app->sound->playing.isEmpty());
        m_app->screens->failDialog = false;
        QCoro::waitFor(m_app->calls->poll());
        QVERIFY(m_app->calls->currentRing());
        // The failed call is not tried again although dialogs work now, so it cannot block those
        // behind it.
        QCOMPARE(m_app->calls->currentRing()->call().callId, second);
        QVERIFY(first != second);
    }

    void countdownEdges_data()
    {
        QTest::addColumn<int>("left");
        // The text expected after each tick, so the length of the list is also the number of ticks
        // made.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("missed");
        // Zero or less shows 0 and ends as missed at the first tick; the countdown never shows a
        // negative number.
        QTest::newRow("zero") << 0 << QStringList{"Sună încă 0 s"} << true;
        QTest::newRow("negative") << -1 << QStringList{"Sună încă 0 s"} << true;
        // Traced: the first tick takes 2 to 1 and the ring goes on, the second takes it to 0 and
        // the call is missed.
        QTest::newRow("two") << 2 << QStringList{"Sună încă 1 s", "Sună încă 0 s"} << true;
        QTest::newRow("a thousand") << 1000 << QStringList{"Sună încă 999 s"} << false;
    }

    void countdownEdges()
    {
        QFETCH(int, left);
        QFETCH(QStringList, shown);
        QFETCH(bool, missed);
        m_app->signIn(kChild, m_childPassword);
        m_sim.queueCall(kChild, rawCall({{"call_id", 31}, {"left", left}}));
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        // The service lets go of the ring when it ends, so a share is held here for reading the
        // text and the closed state after the last tick.
        const std::shared_ptr<CallRing> ring = m_app->calls->currentRing()->shared_from_this();
        QStringList seen;
        for (int i = 0; i < shown.size(); ++i) {
            ring->tick();
            seen.append(ring->countdownText());
        }
        QCOMPARE(seen, shown);
        QCOMPARE(ring->isClosed(), missed);
        // Missed sorts after delivered, so the joined text has one fixed form.
        QTRY_COMPARE(statusLines(m_sim).join(u','), missed
                                                        ? QStringLiteral("31 delivered,31 missed")
                                                        : QStringLiteral("31 delivered"));
    }

    void theFirstEndingWins_data()
    {
        // Steps are applied in order and the status is the one reply expected; an empty status
        // means that no reply may be sent at all.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("status");
        QTest::newRow("answer, then countdown, then withdrawal")
            << QStringList{"accept", "tick", "withdraw"} << "accepted";
        QTest::newRow("countdown, then refuse") << QStringList{"tick", "decline"} << "missed";
        // The second step is an answer, which must not turn the refusal already given into an
        // acceptance.
        QTest::newRow("refuse twice") << QStringList{"decline", "accept"} << "declined";
        // The server ended this call itself, so a late click has nothing to reply to.
        QTest::newRow("withdrawal, then answer") << QStringList{"withdraw", "accept"} << "";
        QTest::newRow("sign-out, then countdown") << QStringList{"signout", "tick"} << "";
    }

    void theFirstEndingWins()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, status);
        m_app->signIn(kChild, m_childPassword);
        // With one second left a single tick is enough to end the ring.
        const qint64 id = m_sim.queueCall(kChild, rawCall({{"call_id", 41}, {"left", 1}}))->callId;
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        // Later steps still act on the ring after the service has dropped it, so it has to be kept
        // alive here.
        const std::shared_ptr<CallRing> ring = m_app->calls->currentRing()->shared_from_this();
        for (const QString &step : steps) {
            if (step == QLatin1String("tick"))
                ring->tick();
            else if (step == QLatin1String("accept"))
                ring->finish(QStringLiteral("accepted"));
            else if (step == QLatin1String("decline"))
                ring->finish(QStringLiteral("declined"));
            else if (step == QLatin1String("signout"))
                m_app->calls->endSession();
            else {
                // The withdrawal takes effect in the service only through the poll that follows
                // it.
                m_sim.calls().withdraw(id);
                QCoro::waitFor(m_app->calls->poll());
            }
        }
        // The replies are not awaited above; this leaves time for the right one to arrive and for
        // a wrong second one to show.
        QTest::qWait(300);
        QStringList expected{"41 delivered"};
        if (!status.isEmpty())
            expected.append(QStringLiteral("41 ") + status);
        expected.sort();
        QCOMPARE(statusLines(m_sim), expected);
        QVERIFY(!m_app->calls->currentRing());
    }

    void anAnswerOpensTheRoomAfterThePost_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QList<qint64>>("rooms");
        QTest::addColumn<QString>("answered");
        QTest::newRow("a room") << QJsonObject{{"call_id", 51}, {"session_id", 12}}
                                << QList<qint64>{12} << "";
        // A session id of 0 means there is no room to open; the answer is still accepted.
        QTest::newRow("no room") << QJsonObject{{"call_id", 52}, {"session_id", 0}}
                                 << QList<qint64>{} << "";
        // A test call opens no room even with a session id. Its id is stored as text instead and a
        // message is shown.
        QTest::newRow("a test call")
            << QJsonObject{{"call_id", 53}, {"session_id", 12}, {"test", true}} << QList<qint64>{}
            << "53";
    }

    void anAnswerOpensTheRoomAfterThePost()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QList<qint64>, rooms);
        QFETCH(QString, answered);
        m_app->signIn(kChild, m_childPassword);
        m_sim.queueCall(kChild, rawCall(record));
        QStringList statusesAtRoom;
        // Takes the statuses at the moment the room opens. Reading them after the test's wait
        // could not tell whether the reply or the room came first.
        m_app->screens->onRoom = [&](qint64) { statusesAtRoom = statusLines(m_sim); };
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        // Cleared after the ring has begun, so the first three entries belong to the answer.
        m_app->log.clear();
        QCoro::waitFor(m_app->calls->currentRing()->finish(QStringLiteral("accepted")));
        // Sound and dialog go first, on the click.
        QCOMPARE(m_app->log.mid(0, 3),
                 QStringList({"sound.stop", "window.not_on_top",
                              QStringLiteral("dialog.close ") +
                                  QString::number(record.value("call_id").toInteger())}));
        QCOMPARE(m_app->screens->rooms, rooms);
        // The server must already have the acceptance when the room opens.
        if (!rooms.isEmpty())
            QVERIFY(statusesAtRoom.join(u',').contains(QStringLiteral(" accepted")));
        // For calls that are not tests the key must stay unset, which value_or() turns into the
        // empty text of the row.
        const std::optional<QString> stored =
            m_app->client.preferences->string(CallRing::kTestAnsweredKey);
        QCOMPARE(stored.value_or(QString()), answered);
        QCOMPARE(m_app->screens->messages.contains(
                     QStringLiteral("✅ Apelul de probă a sunat. Așa te va suna echipa.")),
                 !answered.isEmpty());
        // The window stays shown.
        QVERIFY(m_app->window->visible);
    }

    void anAnswerWhoseSessionEndedDuringThePostFollowsUpNothing_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("sibling");
        QTest::newRow("a room, signed out")
            << QJsonObject{{"call_id", 81}, {"session_id", 12}} << false;
        // Someone is signed in again when the reply returns, so asking merely whether there is a
        // session would open the room for the wrong child.
        QTest::newRow("a room, a sibling signed in meanwhile")
            << QJsonObject{{"call_id", 82}, {"session_id", 12}} << true;
        QTest::newRow("a test call, signed out")
            << QJsonObject{{"call_id", 83}, {"session_id", 12}, {"test", true}} << false;
    }

    void anAnswerWhoseSessionEndedDuringThePostFollowsUpNothing()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, sibling);
        m_app->signIn(kChild, m_childPassword);
        m_sim.queueCall(kChild, rawCall(record));
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        // The session ends while the reply is under way and the service drops its ring, so the
        // test holds its own share.
        const std::shared_ptr<CallRing> ring = m_app->calls->currentRing()->shared_from_this();
        sim::Fault slow;
        slow.kind = sim::Fault::Kind::Delay;
        slow.delayMs = 600;
        // Set only after the ring is up, so it slows the reply and not the poll that brought the
        // call.
        m_sim.setFault(QStringLiteral("me/calls"), slow);
        // The task starts running on the call, before it is awaited, so the answer is under way
        // when the session ends on the next line.
        QCoro::Task<> answered = ring->finish(QStringLiteral("accepted"));
        m_app->calls->endSession();
        if (sibling)
            m_app->signIn(kSibling, m_sim.auth().accountByEmail(kSibling)->password);
        QCoro::waitFor(std::move(answered));
        m_sim.clearFaults();
        // The reply itself still counts: the answer was given while the session was valid. Only
        // what would follow it is dropped.
        QVERIFY(statusLines(m_sim).contains(QString::number(record.value("call_id").toInteger()) +
                                            QStringLiteral(" accepted")));
        QCOMPARE(m_app->screens->rooms, QList<qint64>{});
        QVERIFY(!m_app->client.preferences->string(CallRing::kTestAnsweredKey));
        QCOMPARE(m_app->screens->messages, QStringList{});
    }

    void theSoundFileIsWrittenOncePerProcess()
    {
        m_app->signIn(kChild, m_childPassword);
        // The folder cannot be made: a file stands in its place.
        QFile blocker(m_app->folders.support);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_sim.queueCall(kChild, rawCall({{"call_id", 61}}));
        m_app->calls->start();
        QTRY_VERIFY(m_app->calls->currentRing());
        // Without a sound file the ring is silent, but the dialog still opens.
        QVERIFY(m_app->sound->playing.isEmpty());
        QCOMPARE(m_app->screens->openDialogs(), 1);
        m_app->calls->currentRing()->finish(QStringLiteral("declined"));

        // The next ring tries the copy again, and then plays the file it wrote.
        QVERIFY(QFile::remove(m_app->folders.support));
        m_sim.queueCall(kChild, rawCall({{"call_id", 62}}));
        // The slot is free although the refusal was not awaited: finish() gives it up before the
        // reply has been answered.
        QCoro::waitFor(m_app->calls->poll());
        QVERIFY(m_app->calls->currentRing());
        const QString path = m_app->calls->soundFilePath();
        QCOMPARE(m_app->sound->playing, path);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("ring.wav"));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // A WAV file begins with these four bytes, so the copy has real content and is not just an
        // empty file.
        QVERIFY(written.read(4) == "RIFF");
        written.close();
        m_app->calls->currentRing()->finish(QStringLiteral("declined"));

        // The copy is removed so that a second writing would show as a new file; the third ring
        // still comes up and must not recreate it.
        QVERIFY(QFile::remove(path));
        m_sim.queueCall(kChild, rawCall({{"call_id", 63}}));
        QCoro::waitFor(m_app->calls->poll());
        QVERIFY(m_app->calls->currentRing());
        QVERIFY(!QFile::exists(path));
    }

private:
    // Members are destroyed in reverse order, so the folder outlasts the simulator that uses it,
    // and the fixture goes before both.
    QTemporaryDir m_simDir;
    sim::PlatformSimulator m_sim;
    QString m_childPassword;
    std::unique_ptr<test::CallFixture> m_app;
};

QTEST_GUILESS_MAIN(DesktopCallServiceTest)
#include "test_desktop_call_service.moc"
