#include "call_fixture.h"

#include "core/app_config.h"
#include "core/json_text.h"
#include "core/single_flight.h"
#include "platform/desktop_notifier.h"
#include "platform/qt/build_app_version.h"
#include "platform/qt/settings_preferences.h"
#include "services/arena_call_service.h"
#include "services/call_screens.h"

#include <QCoro/QCoroSignal>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

using Data = ArenaCallService::Data;

const QString kChild = QStringLiteral("maria.popescu@velmora.test");
const QString kSentinel = QStringLiteral("sentinel");
// Marks a key to be removed by changed(), so that a row can tell a missing key from one with an
// empty value.
const QString kAbsent = QStringLiteral("<absent>");
// The date is fixed and the time comes from m_now, so expiry, lag and quiet hours do not depend on
// when the test runs.
const QDate kDay(2026, 12, 15);

// Holds back the answers of a stand-in that "never answers", and lets them go at the end of the
// test so that no coroutine is left suspended.
class Gate
{
public:
    // Counts the caller before suspending and uncounts it after resuming, so m_waiting is the
    // number of coroutines still held here.
    QCoro::Task<> wait()
    {
        ++m_waiting;
        co_await qCoro(&m_release, &FlightSignal::landed);
        --m_waiting;
    }
    bool open()
    {
        // Returns true at once when nobody waits. Otherwise the signal wakes the waiters and the
        // event loop runs until each has passed its decrement; false means one was still held when
        // the wait timed out.
        if (m_waiting > 0)
            emit m_release.landed();
        return QTest::qWaitFor([this] { return m_waiting == 0; });
    }

private:
    FlightSignal m_release;
    int m_waiting = 0;
};

// The full-screen call screen of a phone.
class RecordingPresenter final : public IncomingCallPresenter
{
public:
    // The answer to canUseFullScreen(); tests change it after build(), since the service holds a
    // pointer to this object.
    bool allowed = true;
    // One entry for each call presented, flattened to strings so that a single comparison covers
    // the whole call and the size shows a double ring.
    QList<QStringList> presented;

    QCoro::Task<bool> canUseFullScreen() override { co_return bool(allowed); }
    QCoro::Task<> present(IncomingCall call) override
    {
        // Joined in the map's iteration order; the expected texts list the keys alphabetically.
        QStringList extra;
        for (auto it = call.extra.cbegin(); it != call.extra.cend(); ++it)
            extra.append(it.key() + u'=' + it.value());
        // The position in this list is what the expected rows rely on: id, caller, app, subtitle,
        // kind, duration, missed text, extras. A new field must be added at the same place in
        // those rows.
        presented.append({call.id, call.callerName, call.appName, call.subtitle,
                          QString::number(call.kind), QString::number(call.durationMs),
                          call.missedSubtitle, extra.join(u' ')});
        co_return;
    }
};

// The phone's lock-screen channel: answers "batteryOk" with `battery`, or never when silent.
class RecordingChannel final : public LockScreenChannel
{
public:
    // A QVariant and not a bool, so that a test can answer with text, a number or null and see how
    // the service judges the type.
    QVariant battery = true;
    bool silent = false;
    Gate gate;
    QStringList calls;

    QCoro::Task<QVariant> invoke(QString method, QVariant argument) override
    {
        // Recorded before any wait, so an unanswered call is listed too. Trimming drops the
        // trailing space when the argument has no text; with false the entry reads
        // "showOverLockScreen false".
        calls.append((method + u' ' + argument.toString()).trimmed());
        if (silent)
            co_await gate.wait();
        // Whatever the method, the answer is the same value; the method name is only recorded.
        co_return QVariant(battery);
    }
};

class RecordingNotifier final : public DesktopNotifier
{
public:
    bool allowed = true;
    // The order of calls, which shows that initialise comes before show and that neither happens
    // twice.
    QStringList events;
    // Assigned and not appended: it holds the last notification only, and stays empty if none was
    // shown.
    QStringList shown; // id, title, body, payload

    QCoro::Task<bool> initialise() override
    {
        events.append(QStringLiteral("initialise"));
        co_return true;
    }
    QCoro::Task<bool> show(Notification notification) override
    {
        events.append(QStringLiteral("show"));
        shown = {QString::number(notification.id), notification.title, notification.body,
                 notification.payload};
        co_return true;
    }
    // Left out of events, so asking for permission does not disturb the comparison of initialise
    // and show.
    QCoro::Task<bool> permitted() override { co_return bool(allowed); }
};

// Chooses which optional collaborators build() hands to the service; one that is off is passed as
// a null pointer. The defaults give a presenter but no channel and no version.
struct Parts
{
    bool presenter = true;
    bool channel = false;
    bool version = false;
};

// "now+N" / "now-N" in a time field, against the fixed clock of the test.
Data atTime(Data data, qint64 now)
{
    // Turns the relative times of a data row into epoch seconds: with now at 1000, "now+30" leaves
    // "+30" after the first three characters and becomes "1030". Values without the prefix, such
    // as "5 s ago", pass through untouched, and a missing key stays missing.
    for (const QString &key : {QStringLiteral("expires_at"), QStringLiteral("sent_at")}) {
        const QString value = data.value(key);
        if (value.startsWith(QStringLiteral("now")))
            data.insert(key, QString::number(now + value.mid(3).toLongLong()));
    }
    return data;
}

// Works on its own copy, so the base call shared by the rows is never altered. A value of kAbsent
// removes the key, and other values are set, even empty ones.
Data changed(Data data, const Data &changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value() == kAbsent)
            data.remove(it.key());
        else
            data.insert(it.key(), it.value());
    }
    return data;
}

// Started without being awaited, so that a test can poll for the result with a time limit. The
// shared pointer lives in the coroutine's frame, which keeps the result valid even if the test
// function has already returned. The service must outlive the coroutine.
QCoro::Task<> collectDiagnostics(ArenaCallService *service,
                                 std::shared_ptr<std::optional<QByteArray>> out)
{
    const OrderedJson info = co_await service->diagnostics(std::nullopt);
    *out = orderedObjectText(info);
}

// Fills in the version of this build, quoted as a JSON string, so expected texts need no fixed
// number. Text without the mark comes back unchanged.
QByteArray withAppVersion(QByteArray info)
{
    return info.replace("@app@", "\"" + BuildAppVersion().version().toUtf8() + "\"");
}

} // namespace

// The Arena call logic and its push path, against the simulator over HTTPS, with the phone's
// presenter, lock-screen channel and the notifier as recording stand-ins.
class ArenaCallServiceTest : public QObject
{
    Q_OBJECT

private slots:
    // One simulator serves the whole run. Its certificate authority has to be trusted before the
    // first report, since the posts go over HTTPS.
    void initTestCase()
    {
        QVERIFY2(m_sim.start(m_simDir.path()), qPrintable(m_sim.errorString()));
        QVERIFY(trustDevelopmentAuthority(m_sim.caCertificatePath()));
    }

    // Runs before each test function and each data row. The preferences file sits in a new
    // directory, so settings from one row cannot reach the next.
    void init()
    {
        m_sim.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_preferences =
            std::make_unique<SettingsPreferences>(m_dir->filePath(QStringLiteral("prefs.ini")));
        m_screens = std::make_unique<test::RecordingCallScreens>(nullptr);
        m_presenter = std::make_unique<RecordingPresenter>();
        m_channel = std::make_unique<RecordingChannel>();
        m_notifier = std::make_unique<RecordingNotifier>();
        // Noon lies outside the default quiet hours, so calls ring unless a test moves the clock.
        m_now = QDateTime(kDay, QTime(12, 0));
        // Comes last because the service takes pointers and references to everything made above.
        build({});
    }

    void cleanup()
    {
        // Coroutines still held by the silent channel are let go while the service they return to
        // is alive.
        QVERIFY(m_channel->gate.open());
        // A report still in flight would wait forever on a reply deleted with the service.
        QTRY_VERIFY(m_arena->findChildren<QNetworkReply *>().isEmpty());
        m_arena.reset();
    }

    void quietHours_data()
    {
        QTest::addColumn<QVariant>("on");
        QTest::addColumn<QVariant>("from");
        QTest::addColumn<QVariant>("to");
        QTest::addColumn<QTime>("at");
        QTest::addColumn<bool>("quiet");
        // An invalid variant means the preference is not written at all, which brings the
        // service's default into play.
        const QVariant absent;
        QTest::newRow("defaults 20:59")
            << QVariant(true) << absent << absent << QTime(20, 59) << false;
        QTest::newRow("defaults 20:59:59, seconds ignored")
            << QVariant(true) << absent << absent << QTime(20, 59, 59) << false;
        // The default window runs from 21:00 to 08:00 across midnight, with its start included and
        // its end excluded. Seconds do not count: 20:59:59 is still minute 1259, one short of
        // 1260.
        QTest::newRow("defaults 21:00")
            << QVariant(true) << absent << absent << QTime(21, 0) << true;
        QTest::newRow("defaults 23:30")
            << QVariant(true) << absent << absent << QTime(23, 30) << true;
        QTest::newRow("defaults 00:00")
            << QVariant(true) << absent << absent << QTime(0, 0) << true;
        QTest::newRow("defaults 07:59:59")
            << QVariant(true) << absent << absent << QTime(7, 59, 59) << true;
        QTest::newRow("defaults 08:00")
            << QVariant(true) << absent << absent << QTime(8, 0) << false;
        // The limits are minutes since midnight: 780 is 13 × 60 and 840 is 14 × 60. This window
        // does not cross midnight, so both ends are tested for that case as well.
        QTest::newRow("13-14 at 12:59")
            << QVariant(true) << QVariant(780) << QVariant(840) << QTime(12, 59) << false;
        QTest::newRow("13-14 at 13:00")
            << QVariant(true) << QVariant(780) << QVariant(840) << QTime(13, 0) << true;
        QTest::newRow("13-14 at 13:59")
            << QVariant(true) << QVariant(780) << QVariant(840) << QTime(13, 59) << true;
        QTest::newRow("13-14 at 14:00")
            << QVariant(true) << QVariant(780) << QVariant(840) << QTime(14, 0) << false;
        // Equal limits mean the whole day and not an empty window: with both at 600, midnight and
        // 15:00 are quiet too.
        QTest::newRow("equal times at 00:00")
            << QVariant(true) << QVariant(600) << QVariant(600) << QTime(0, 0) << true;
        QTest::newRow("equal times at 15:00")
            << QVariant(true) << QVariant(600) << QVariant(600) << QTime(15, 0) << true;
        QTest::newRow("off, equal times")
            << QVariant(false) << QVariant(600) << QVariant(600) << QTime(10, 0) << false;
        QTest::newRow("off, defaults at 23:30")
            << QVariant(false) << absent << absent << QTime(23, 30) << false;
        // A switch that was never set counts as off, even with limits that would cover the whole
        // day.
        QTest::newRow("switch never set, equal times")
            << absent << QVariant(600) << QVariant(600) << QTime(10, 0) << false;
    }

    void quietHours()
    {
        QFETCH(QVariant, on);
        QFETCH(QVariant, from);
        QFETCH(QVariant, to);
        QFETCH(QTime, at);
        if (on.isValid())
            m_preferences->setBoolean(QStringLiteral("arena_quiet_on"), on.toBool());
        if (from.isValid())
            m_preferences->setInteger(QStringLiteral("arena_quiet_from"), from.toInt());
        if (to.isValid())
            m_preferences->setInteger(QStringLiteral("arena_quiet_to"), to.toInt());
        // The service's clock reads m_now at each call, so moving it takes effect without building
        // again.
        m_now = QDateTime(kDay, at);
        QTEST(m_arena->inQuietHours(), "quiet");
    }

    void handleData_data()
    {
        QTest::addColumn<Data>("data");
        QTest::addColumn<bool>("quietHours");
        QTest::addColumn<QStringList>("presented"); // empty: not presented
        QTest::addColumn<QStringList>("notified");  // empty: no notification
        QTest::addColumn<QString>("status");        // empty: no report
        QTest::addColumn<QByteArray>("info");

        // The complete call from which the other rows are derived, each changing only what it
        // tests.
        const Data call{{"type", "ARENA_CALL"},  {"call_id", "1001"},   {"secret", "s3cr3t"},
                        {"session_id", "4127"},  {"caller", "Ana Pop"}, {"what", "Daniel 3"},
                        {"expires_at", "now+30"}};
        // The expected entry in the order RecordingPresenter::present writes it; only the ringing
        // time differs between rows. The extras carry the id, caller, secret and session, but not
        // the type, what or expires_at.
        const auto rings = [](qint64 durationMs) {
            return QStringList{"arena-1001",
                               "Ana Pop",
                               "Velmora",
                               "te cheamă în Daniel 3",
                               "1",
                               QString::number(durationMs),
                               "Apel Arena pierdut — Daniel 3",
                               "call_id=1001 caller=Ana Pop secret=s3cr3t session_id=4127"};
        };
        // In quiet hours the call becomes a notification under the call's own number. Its payload
        // names the room and session, without the secret.
        const QStringList quietNotice{
            "1001", "📞 Ana Pop te-a chemat în Arena",
            "în Daniel 3 — ore de liniște, n-a sunat. Atinge ca să intri.",
            R"({"type":"ARENA_ROOM","session_id":"4127"})"};
        // What the default parts give: without a channel the battery check counts as passed, and
        // without a version or a stored model those two are null.
        const QByteArray info(
            R"({"via":"bg","fsi":true,"batt":true,"notif":true,"app":null,"model":null})");
        const QStringList none;
        const QString unreported;

        QTest::newRow("a call") << call << false << rings(30000) << none << "delivered" << info;
        QTest::newRow("another type") << changed(call, {{"type", "ARENA_ROOM"}}) << false << none
                                      << none << unreported << QByteArray();
        // The type is compared with case, so this is ignored like any other type.
        QTest::newRow("type in lower case") << changed(call, {{"type", "arena_call"}}) << false
                                            << none << none << unreported << QByteArray();
        QTest::newRow("no call id") << changed(call, {{"call_id", kAbsent}}) << false << none
                                    << none << unreported << QByteArray();
        // An empty secret is treated like a missing one: no screen and no report.
        QTest::newRow("empty secret") << changed(call, {{"secret", ""}}) << false << none << none
                                      << unreported << QByteArray();
        QTest::newRow("no session id") << changed(call, {{"session_id", kAbsent}}) << false << none
                                       << none << unreported << QByteArray();
        // With 2 s left the call is dropped without a report, while the row with 3 s left still
        // rings, for 3000 ms. The two rows pin the limit from both sides.
        QTest::newRow("expires in 2 s") << changed(call, {{"expires_at", "now+2"}}) << false << none
                                        << none << unreported << QByteArray();
        // Expiry is judged before quiet hours, otherwise this row would leave a notification.
        QTest::newRow("expired in quiet hours") << changed(call, {{"expires_at", "now-60"}}) << true
                                                << none << none << unreported << QByteArray();
        QTest::newRow("expires in 3 s") << changed(call, {{"expires_at", "now+3"}}) << false
                                        << rings(3000) << none << "delivered" << info;
        // Without an expiry the call rings for 45 s.
        QTest::newRow("no expiry") << changed(call, {{"expires_at", kAbsent}}) << false
                                   << rings(45000) << none << "delivered" << info;
        // An unreadable expiry counts as none and does not drop the call. Reading just the whole
        // part would give a moment a year before the test's clock, and the call would wrongly
        // count as expired.
        QTest::newRow("expiry not a decimal")
            << changed(call, {{"expires_at", "1765800000.5"}}) << false << rings(45000) << none
            << "delivered" << info;
        QTest::newRow("quiet hours") << call << true << none << quietNotice << "quiet" << info;
        // Only the exact value "1" marks a test call; "true" leaves quiet hours in force.
        QTest::newRow("test mark other than 1 in quiet hours")
            << changed(call, {{"test", "true"}}) << true << none << quietNotice << "quiet" << info;
        // A test call rings despite quiet hours. The shown name and subtitle are replaced, while
        // the extras keep the real caller and carry the mark along.
        QTest::newRow("test call in quiet hours")
            << changed(call, {{"test", "1"}}) << true
            << QStringList{"arena-1001",
                           "Apel de probă",
                           "Velmora",
                           "Așa sună când te cheamă instructorul",
                           "1",
                           "30000",
                           "Apel Arena pierdut — Daniel 3",
                           "call_id=1001 caller=Ana Pop secret=s3cr3t session_id=4127 test=1"}
            << none << "delivered" << info;
        // The lag is the clock minus sent_at, here 5 s, and stands right after "via".
        QTest::newRow("sent 5 s ago")
            << changed(call, {{"sent_at", "now-5"}}) << false << rings(30000) << none << "delivered"
            << QByteArray(R"({"via":"bg","lag":5,"fsi":true,"batt":true,"notif":true,)"
                          R"("app":null,"model":null})");
        // An unreadable sent_at only leaves the lag out; the call still rings and is reported.
        QTest::newRow("sent_at not a decimal") << changed(call, {{"sent_at", "5 s ago"}}) << false
                                               << rings(30000) << none << "delivered" << info;
        // The fallback caller also goes into the extras, and an empty what falls back just as the
        // absent caller does.
        QTest::newRow("caller absent, what empty")
            << changed(call, {{"caller", kAbsent}, {"what", ""}}) << false
            << QStringList{"arena-1001",
                           "Arena ZEL",
                           "Velmora",
                           "te cheamă în Arena",
                           "1",
                           "30000",
                           "Apel Arena pierdut — Arena",
                           "call_id=1001 caller=Arena ZEL secret=s3cr3t session_id=4127"}
            << none << "delivered" << info;
    }

    void handleData()
    {
        QFETCH(Data, data);
        QFETCH(bool, quietHours);
        QFETCH(QStringList, presented);
        QFETCH(QStringList, notified);
        QFETCH(QString, status);
        QFETCH(QByteArray, info);
        // Only the switch is set, so the default window applies and 23:30 falls inside it.
        if (quietHours) {
            m_preferences->setBoolean(QStringLiteral("arena_quiet_on"), true);
            m_now = QDateTime(kDay, QTime(23, 30));
        }
        // Relative times are resolved after the clock was moved. Resolved against noon, "now+30"
        // would lie more than eleven hours in the past at 23:30, and the quiet rows would be
        // dropped as expired.
        QCoro::waitFor(m_arena->handleData(atTime(data, m_now.toSecsSinceEpoch())));

        // The size is checked first, so that first() is not called on an empty list.
        QCOMPARE(m_presenter->presented.size(), presented.isEmpty() ? 0 : 1);
        if (!presented.isEmpty())
            QCOMPARE(m_presenter->presented.first(), presented);
        QCOMPARE(m_notifier->shown, notified);
        QCOMPARE(m_notifier->events,
                 notified.isEmpty() ? QStringList{} : QStringList({"initialise", "show"}));
        // The report need not have arrived when handleData finishes, so the posts are settled
        // before they are counted.
        const QList<sim::CallReply> replies = settledReplies(status.isEmpty() ? 0 : 1);
        if (status.isEmpty()) {
            QCOMPARE(replies.size(), 0);
            return;
        }
        QCOMPARE(replies.size(), 1);
        const sim::CallReply &reply = replies.first();
        QCOMPARE(reply.field(QStringLiteral("call_id")), data.value(QStringLiteral("call_id")));
        QCOMPARE(reply.field(QStringLiteral("secret")), data.value(QStringLiteral("secret")));
        QCOMPARE(reply.field(QStringLiteral("status")), status);
        QCOMPARE(reply.field(QStringLiteral("info")).toUtf8(), info);
    }

    void reportPostsTheFormInOrder()
    {
        build({.version = true});
        m_preferences->setString(QStringLiteral("arena_device_desc"), QStringLiteral("Pixel 8"));
        // Queued on the simulator so that the id and secret belong to a call it knows, which the
        // 200 and the delivery mark below depend on.
        const std::optional<sim::QueuedCall> call = m_sim.queueCall(kChild);
        QVERIFY(call);
        const OrderedJson info = QCoro::waitFor(m_arena->diagnostics(m_now.toSecsSinceEpoch() - 5));
        QCoro::waitFor(m_arena->report(QString::number(call->callId), call->secret,
                                       QStringLiteral("delivered"), info));

        QCOMPARE(m_sim.calls().replies().size(), 1);
        const sim::CallReply reply = m_sim.calls().replies().first();
        // A list and not a map, so the comparison covers the order of the fields as well as their
        // values.
        const QList<QPair<QString, QString>> fields{
            {"call_id", QString::number(call->callId)},
            {"secret", call->secret},
            {"status", "delivered"},
            {"info", QString::fromUtf8(withAppVersion(
                         R"({"via":"bg","lag":5,"fsi":true,"batt":true,"notif":true,)"
                         R"("app":@app@,"model":"Pixel 8"})"))}};
        QCOMPARE(reply.fields, fields);
        QCOMPARE(reply.contentType, QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(reply.httpStatus, 200);
        // The secret alone authorises the report: no session's token goes along.
        const std::optional<sim::RecordedRequest> request =
            m_sim.lastRequest(ArenaCallService::kReplyPath);
        QVERIFY(request);
        QCOMPARE(request->method, QByteArray("POST"));
        // Header names are case-insensitive, hence the lowering before the comparison.
        for (const auto &header : request->headers)
            QVERIFY2(header.first.toLower() != "authorization", header.second.constData());
        QVERIFY(m_sim.calls().findCall(call->callId)->deliveredMs.has_value());
    }

    void awkwardValuesSurviveTheForm()
    {
        const QString model = QStringLiteral("Pixel & Co = 7+ „ăîș” €");
        m_preferences->setString(QStringLiteral("arena_device_desc"), model);
        // Left unescaped, the "&status=accepted" in this id would reach the platform as a second
        // status field.
        const QString callId = QStringLiteral("10 01&status=accepted");
        // The "%41" must arrive as written; a value that is decoded twice, or sent without
        // escaping its percent sign, would turn it into "A".
        const QString secret = QStringLiteral("a&b=c+d e%41ș€/?#");
        const OrderedJson info = QCoro::waitFor(m_arena->diagnostics(std::nullopt));
        QCoro::waitFor(m_arena->report(callId, secret, QStringLiteral("quiet"), info));

        QCOMPARE(m_sim.calls().replies().size(), 1);
        // The model stands in the JSON as it is: its curly quotes are not the ASCII quote that
        // JSON has to escape.
        const QList<QPair<QString, QString>> fields{
            {"call_id", callId},
            {"secret", secret},
            {"status", "quiet"},
            {"info", QStringLiteral(R"({"via":"bg","fsi":true,"batt":true,"notif":true,)"
                                    R"("app":null,"model":"%1"})")
                         .arg(model)}};
        QCOMPARE(m_sim.calls().replies().first().fields, fields);
    }

    void aReportMeetingAClosedConnectionIsSentOnce_data()
    {
        // The enum travels as an int, which Qt Test can store without a registered type, and is
        // cast back in the test.
        QTest::addColumn<int>("kind");
        QTest::newRow("cut") << int(sim::Fault::Kind::Cut);
        QTest::newRow("reset") << int(sim::Fault::Kind::Reset);
    }

    void aReportMeetingAClosedConnectionIsSentOnce()
    {
        QFETCH(int, kind);
        // A connection that served a report before: the kind Qt would resend a request on.
        QCoro::waitFor(m_arena->report(QStringLiteral("1000"), QStringLiteral("s3cr3t"),
                                       QStringLiteral("delivered"), {}));
        // Forgets the first report, so the count of 1 below belongs to the second alone.
        m_sim.resetRequests();
        sim::Fault fault;
        fault.kind = sim::Fault::Kind(kind);
        m_sim.setFault(ArenaCallService::kReplyPath, fault);
        // The wait also shows that a report ends normally when its connection is closed.
        QCoro::waitFor(m_arena->report(QStringLiteral("1001"), QStringLiteral("s3cr3t"),
                                       QStringLiteral("delivered"), {}));
        QCOMPARE(m_sim.requestCount(ArenaCallService::kReplyPath), 1);
        m_sim.clearFaults();
    }

    void noReportWithoutIdOrSecret_data()
    {
        QTest::addColumn<QString>("callId");
        QTest::addColumn<QString>("secret");
        QTest::newRow("no call id") << QString() << "s3cr3t";
        QTest::newRow("no secret") << "1001" << QString();
    }

    void noReportWithoutIdOrSecret()
    {
        QFETCH(QString, callId);
        QFETCH(QString, secret);
        QCoro::waitFor(m_arena->report(callId, secret, QStringLiteral("delivered"), {}));
        // The report was awaited to its end, so no request can still be on its way.
        QCOMPARE(m_sim.requestCount(ArenaCallService::kReplyPath), 0);
    }

    void aSlowReplyEndsTheReportAtItsBound()
    {
        sim::Fault slow;
        slow.kind = sim::Fault::Kind::Delay;
        slow.delayMs = 2000;
        m_sim.setFault(ArenaCallService::kReplyPath, slow);
        // Far below the 2000 ms delay, so the report can only end through its own bound.
        m_arena->setReportTimeout(300ms);
        QCoro::waitFor(m_arena->report(QStringLiteral("1001"), QStringLiteral("s3cr3t"),
                                       QStringLiteral("delivered"), {}));
        // Sent, and given up before the platform answered.
        QCOMPARE(m_sim.requestCount(ArenaCallService::kReplyPath), 1);
        QVERIFY(m_sim.calls().replies().isEmpty());
        m_sim.clearFaults();
    }

    void deviceChecks_data()
    {
        QTest::addColumn<QVariant>("fullScreen"); // the presenter's answer; invalid: none
        QTest::addColumn<QVariant>("battery");    // the channel's answer; invalid: no channel
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QVariant>("model");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<bool>("needsSetup");
        // Invalid: the collaborator is left out, or the model is not stored.
        const QVariant none;
        // A device with neither presenter nor channel passes both checks and needs no setup.
        QTest::newRow("desktop")
            << none << none << true << true << none
            << QByteArray(R"({"via":"bg","fsi":true,"batt":true,"notif":true,"app":@app@,)"
                          R"("model":null})")
            << false;
        // Refused notifications show up in the diagnostics but do not call for setup by
        // themselves.
        QTest::newRow("desktop, notifications refused, no version, a model")
            << none << none << false << false << QVariant("Pixel 8")
            << QByteArray(R"({"via":"bg","fsi":true,"batt":true,"notif":false,"app":null,)"
                          R"("model":"Pixel 8"})")
            << false;
        QTest::newRow("full screen refused")
            << QVariant(false) << QVariant(true) << true << false << none
            << QByteArray(R"({"via":"bg","fsi":false,"batt":true,"notif":true,"app":null,)"
                          R"("model":null})")
            << true;
        QTest::newRow("battery true")
            << QVariant(true) << QVariant(true) << true << false << none
            << QByteArray(R"({"via":"bg","fsi":true,"batt":true,"notif":true,"app":null,)"
                          R"("model":null})")
            << false;
        QTest::newRow("battery false")
            << QVariant(true) << QVariant(false) << true << false << none
            << QByteArray(R"({"via":"bg","fsi":true,"batt":false,"notif":true,"app":null,)"
                          R"("model":null})")
            << true;
        // Only a boolean true passes. QVariant would convert this text, and the 1 in the next row,
        // to true, so the service has to look at the type and not just convert.
        QTest::newRow("battery answer the text true")
            << QVariant(true) << QVariant("true") << true << false << none
            << QByteArray(R"({"via":"bg","fsi":true,"batt":false,"notif":true,"app":null,)"
                          R"("model":null})")
            << true;
        QTest::newRow("battery answer 1")
            << QVariant(true) << QVariant(1) << true << false << none
            << QByteArray(R"({"via":"bg","fsi":true,"batt":false,"notif":true,"app":null,)"
                          R"("model":null})")
            << true;
        // A variant holding a null pointer is itself valid, so the channel is built and its null
        // answer counts as refused.
        QTest::newRow("battery answer null")
            << QVariant(true) << QVariant::fromValue(nullptr) << true << false << none
            << QByteArray(R"({"via":"bg","fsi":true,"batt":false,"notif":true,"app":null,)"
                          R"("model":null})")
            << true;
    }

    void deviceChecks()
    {
        QFETCH(QVariant, fullScreen);
        QFETCH(QVariant, battery);
        QFETCH(bool, version);
        QFETCH(QVariant, model);
        QFETCH(QByteArray, info);
        build(
            {.presenter = fullScreen.isValid(), .channel = battery.isValid(), .version = version});
        // For an invalid variant this gives false, but the presenter is then not handed over. The
        // expected "fsi":true shows that the missing presenter decides.
        m_presenter->allowed = fullScreen.toBool();
        m_channel->battery = battery;
        QFETCH(bool, notifications);
        m_notifier->allowed = notifications;
        if (model.isValid())
            m_preferences->setString(QStringLiteral("arena_device_desc"), model.toString());

        QCOMPARE(orderedObjectText(QCoro::waitFor(m_arena->diagnostics(std::nullopt))),
                 withAppVersion(info));
        // True exactly in the rows where the full-screen or the battery check failed.
        QTEST(QCoro::waitFor(m_arena->needsSetup()), "needsSetup");
    }

    // No answer in time passes the battery check, unlike a null answer, which fails it.
    void aSilentChannelCountsAsSatisfied()
    {
        build({.presenter = false, .channel = true});
        m_channel->silent = true;
        auto info = std::make_shared<std::optional<QByteArray>>();
        // Not waited for with QCoro::waitFor, which has no time limit and would block for good if
        // the answer never came.
        collectDiagnostics(m_arena.get(), info);
        // Bounded at 2 s; a missing bound would hang here until the wait below gives up.
        QTRY_VERIFY_WITH_TIMEOUT(info->has_value(), 10000);
        QCOMPARE(**info, QByteArray(R"({"via":"bg","fsi":true,"batt":true,"notif":true,)"
                                    R"("app":null,"model":null})"));
    }

    void aggressiveMaker_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<bool>("aggressive");
        // The three spellings show that case is ignored, and "OnePlus 9" that text after the
        // maker's name does no harm.
        QTest::newRow("Xiaomi") << "Xiaomi" << true;
        QTest::newRow("XIAOMI") << "XIAOMI" << true;
        QTest::newRow("xiaomi") << "xiaomi" << true;
        QTest::newRow("OnePlus 9") << "OnePlus 9" << true;
        QTest::newRow("Google") << "Google" << false;
        QTest::newRow("empty") << "" << false;
    }

    void aggressiveMaker()
    {
        QFETCH(QString, maker);
        QTEST(ArenaCallService::aggressiveMaker(maker), "aggressive");
    }

    void theRoomOpensOnceTheStackIsReady()
    {
        // The channel is needed for the last check, where closing the room reaches the lock
        // screen.
        build({.presenter = false, .channel = true});
        m_screens->stackReady = false;
        m_arena->openRoom(4127);
        QVERIFY(m_screens->rooms.isEmpty());
        // Tied to the service as its context, so the timer does not fire once the service is gone.
        // The delay leaves time for attempts that find the stack not ready.
        QTimer::singleShot(600ms, m_arena.get(), [this] { m_screens->stackReady = true; });
        QTRY_COMPARE(m_screens->rooms, QList<qint64>{4127});
        // A few retry periods more: the retries stopped with the room open.
        QTest::qWait(800);
        QCOMPARE(m_screens->rooms, QList<qint64>{4127});

        QCOMPARE(m_screens->closers.size(), 1);
        // Plays the user closing the room.
        m_screens->closers.first()();
        // The whole list is compared, so this is also the only call the channel received.
        QTRY_COMPARE(m_channel->calls, QStringList{"showOverLockScreen false"});
    }

private:
    void build(Parts parts)
    {
        m_arena.reset();
        // The preferences, screens and simulator address are always given; the members set below
        // are optional or have a replacement for the test.
        ArenaCallService::Services services{*m_preferences, *m_screens,
                                            QStringLiteral("127.0.0.1:%1").arg(m_sim.port())};
        services.appVersion = parts.version ? &m_version : nullptr;
        services.notifier = m_notifier.get();
        services.presenter = parts.presenter ? m_presenter.get() : nullptr;
        services.lockScreen = parts.channel ? m_channel.get() : nullptr;
        // Captures the fixture and not the time, so later changes of m_now are seen.
        services.clock = [this] { return m_now; };
        m_arena = std::make_unique<ArenaCallService>(std::move(services));
    }

    // The call-reply posts of the test once a last report has been awaited: those started
    // before it have arrived, or arrive while `expected` is not reached yet.
    QList<sim::CallReply> settledReplies(int expected)
    {
        // Posted last and awaited to its end, this gives earlier reports time to arrive. Its id
        // matches no row, so it can be filtered out below.
        QCoro::waitFor(
            m_arena->report(kSentinel, kSentinel, QStringLiteral("delivered"), OrderedJson{}));
        const auto posted = [this] {
            QList<sim::CallReply> replies;
            for (const sim::CallReply &reply : m_sim.calls().replies()) {
                if (reply.field(QStringLiteral("call_id")) != kSentinel)
                    replies.append(reply);
            }
            return replies;
        };
        // Short of `expected`, the caller's comparison says what is missing.
        [[maybe_unused]] const bool reached =
            QTest::qWaitFor([&] { return posted().size() >= expected; });
        return posted();
    }

    // Declared before the simulator, so the directory it works in is removed only after it is
    // destroyed. The same holds for m_dir and the preferences.
    QTemporaryDir m_simDir;
    sim::PlatformSimulator m_sim;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsPreferences> m_preferences;
    std::unique_ptr<test::RecordingCallScreens> m_screens;
    std::unique_ptr<RecordingPresenter> m_presenter;
    std::unique_ptr<RecordingChannel> m_channel;
    std::unique_ptr<RecordingNotifier> m_notifier;
    BuildAppVersion m_version;
    QDateTime m_now;
    // Must stay the last member: members are destroyed in reverse order, so the service goes
    // before everything it points to.
    std::unique_ptr<ArenaCallService> m_arena;
};

// Runs on a QCoreApplication, so the tests need no display; the event loop that the waits and
// network replies rely on is still there.
QTEST_GUILESS_MAIN(ArenaCallServiceTest)
#include "test_arena_call_service.moc"
