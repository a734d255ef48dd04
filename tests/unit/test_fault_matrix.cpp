#include "client_fixture.h"
#include "core/app_config.h"
#include "recording_redirect.h"

#include "sim/platform_simulator.h"

#include <QTest>

#include <functional>

using namespace velmora;
using namespace std::chrono_literals;
using Envelope = ApiClient::Envelope;

namespace {

const QString kChild = QStringLiteral("maria.popescu@velmora.test");

// One call the client makes, as its caller makes it, reduced to "did it work and what did it say".
struct Outcome
{
    bool ok = false;
    QString message;
};
using Operation = std::function<Outcome(test::ClientFixture &, sim::PlatformSimulator &)>;

Outcome fromEnvelope(const Envelope &envelope)
{
    return {ApiClient::succeeded(envelope), envelope.value(QStringLiteral("message")).toString()};
}

struct Route
{
    QString name;   // the route the fault is put on
    QString method; // for the row's name
    Operation run;
    // Other routes that fail along with it: the renewal of a token also has the sign-in with the
    // saved password to fall back on.
    QStringList alongWith = {};
    // A truncated answer still reached the server, which may have ended the session.
    bool mayEndTheSession = false;
};

QList<Route> routes()
{
    const auto get = [](QString route) {
        return [route](test::ClientFixture &app, sim::PlatformSimulator &) {
            return fromEnvelope(QCoro::waitFor(app.api->get(route)));
        };
    };
    return {
        {QStringLiteral("auth/login"), QStringLiteral("POST"),
         [](test::ClientFixture &app, sim::PlatformSimulator &simulator) {
             const QString password = simulator.auth().accountByEmail(kChild)->password;
             const std::optional<QString> refused =
                 QCoro::waitFor(app.api->login(kChild, password));
             return Outcome{!refused, refused.value_or(QString())};
         }},
        // The renewal of an expired token, behind an ordinary request.
        {QStringLiteral("auth/refresh"),
         QStringLiteral("POST"),
         [](test::ClientFixture &app, sim::PlatformSimulator &simulator) {
             simulator.expireTokens();
             return fromEnvelope(QCoro::waitFor(app.api->get(QStringLiteral("me/home"))));
         },
         {QStringLiteral("auth/login")}},
        {QStringLiteral("auth/logout"),
         QStringLiteral("POST"),
         [](test::ClientFixture &app, sim::PlatformSimulator &) {
             const QString device = QCoro::waitFor(app.session->deviceId());
             return fromEnvelope(QCoro::waitFor(app.api->post(
                 QStringLiteral("auth/logout"), {{QStringLiteral("device_id"), device}}, false)));
         },
         {},
         true},
        {QStringLiteral("auth/web-session"), QStringLiteral("POST"),
         [](test::ClientFixture &app, sim::PlatformSimulator &) {
             return fromEnvelope(QCoro::waitFor(
                 app.api->post(QStringLiteral("auth/web-session"),
                               {{QStringLiteral("target"), QStringLiteral("quiz")}})));
         }},
        {QStringLiteral("auth/register-device"), QStringLiteral("POST"),
         [](test::ClientFixture &app, sim::PlatformSimulator &) {
             const QString device = QCoro::waitFor(app.session->deviceId());
             return fromEnvelope(QCoro::waitFor(app.api->post(
                 QStringLiteral("auth/register-device"),
                 {{QStringLiteral("device_id"), device},
                  {QStringLiteral("fcm_token"), QString()},
                  {QStringLiteral("platform"), QStringLiteral("windows")},
                  {QStringLiteral("app_version"), QStringLiteral("2.0.8")},
                  {QStringLiteral("capabilities"), QStringLiteral("arena_call_poll")}})));
         }},
        {QStringLiteral("me/home"), QStringLiteral("GET"), get(QStringLiteral("me/home"))},
        {QStringLiteral("me/calls"), QStringLiteral("GET"), get(QStringLiteral("me/calls"))},
        {QStringLiteral("me/calls"), QStringLiteral("POST"),
         [](test::ClientFixture &app, sim::PlatformSimulator &simulator) {
             const std::optional<sim::QueuedCall> call = simulator.queueCall(kChild);
             return fromEnvelope(QCoro::waitFor(
                 app.api->post(QStringLiteral("me/calls"),
                               {{QStringLiteral("call_id"), call ? call->callId : 0},
                                {QStringLiteral("status"), QStringLiteral("delivered")}})));
         }},
    };
}

struct FaultCase
{
    const char *name;
    sim::Fault fault;
};

QList<FaultCase> faults()
{
    const auto make = [](sim::Fault::Kind kind, int status = 502, int delayMs = 0) {
        sim::Fault fault;
        fault.kind = kind;
        fault.status = status;
        fault.delayMs = delayMs;
        return fault;
    };
    return {
        {"delay past the bound", make(sim::Fault::Kind::Delay, 0, 1500)},
        {"503 with HTML", make(sim::Fault::Kind::Status, 503)},
        {"invalid UTF-8", make(sim::Fault::Kind::InvalidUtf8)},
        {"JSON array", make(sim::Fault::Kind::JsonArray)},
        {"truncated body", make(sim::Fault::Kind::Truncated)},
        {"reset connection", make(sim::Fault::Kind::Reset)},
    };
}

} // namespace

Q_DECLARE_METATYPE(sim::Fault)

// Every route the client calls, against every way a server or a network goes wrong: the call ends
// with a message, the session and the saved accounts stay as they were, and once the fault is
// gone the same call works again.
class FaultMatrixTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(m_simDir.path()), qPrintable(m_sim.errorString()));
        QVERIFY(trustDevelopmentAuthority(m_sim.caCertificatePath()));
    }

    void init()
    {
        m_sim.reset();
        m_app.start(m_sim.port());
        m_app.api->setTimeout(400ms);
        m_redirect.notices.clear();
        m_app.api->setLoginRedirect(&m_redirect);
    }

    void cleanup()
    {
        m_sim.clearFaults();
        m_app.clear();
    }

    void everyRouteSurvivesEveryFault_data()
    {
        QTest::addColumn<int>("route");
        QTest::addColumn<sim::Fault>("fault");
        const QList<Route> all = routes();
        for (int i = 0; i < all.size(); ++i) {
            for (const FaultCase &fault : faults()) {
                QTest::addRow("%s %s, %s", qPrintable(all[i].method), qPrintable(all[i].name),
                              fault.name)
                    << i << fault.fault;
            }
        }
    }

    void everyRouteSurvivesEveryFault()
    {
        QFETCH(int, route);
        QFETCH(sim::Fault, fault);
        const Route under = routes().at(route);
        const QString password = m_sim.auth().accountByEmail(kChild)->password;
        QCOMPARE(QCoro::waitFor(m_app.api->login(kChild, password)), std::nullopt);
        const std::optional<QString> token = QCoro::waitFor(m_app.session->token());
        const QList<SavedAccount> saved = QCoro::waitFor(m_app.accounts->all());
        QCOMPARE(saved.size(), 1);

        for (const QString &name : QStringList{under.name} + under.alongWith)
            m_sim.setFault(name, fault);
        const Outcome failed = under.run(m_app, m_sim);
        QVERIFY(!failed.ok);
        QVERIFY2(!failed.message.isEmpty(), "the user is told nothing");
        QVERIFY(m_redirect.notices.isEmpty());
        QVERIFY(QCoro::waitFor(m_app.session->isLoggedIn()));
        if (under.name != QLatin1String("auth/refresh"))
            QCOMPARE(QCoro::waitFor(m_app.session->token()), token);
        QCOMPARE(QCoro::waitFor(m_app.session->user()).email, kChild);
        QCOMPARE(QCoro::waitFor(m_app.accounts->all()), saved);

        m_sim.clearFaults();
        if (under.mayEndTheSession)
            QCOMPARE(QCoro::waitFor(m_app.api->login(kChild, password)), std::nullopt);
        const Outcome recovered = under.run(m_app, m_sim);
        QVERIFY2(recovered.ok, qPrintable(recovered.message));
        QVERIFY(m_redirect.notices.isEmpty());
    }

private:
    QTemporaryDir m_simDir;
    sim::PlatformSimulator m_sim;
    test::ClientFixture m_app;
    test::RecordingRedirect m_redirect;
};

QTEST_GUILESS_MAIN(FaultMatrixTest)
#include "test_fault_matrix.moc"
