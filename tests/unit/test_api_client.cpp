/*
 * Runs ApiClient over HTTPS against a local simulator and checks the requests it sends, the
 * envelopes it returns and what it leaves in the session and the saved accounts. One simulator
 * serves the whole run; init() resets it and starts a client on its port for each test. Most tests
 * sign in the child, expire the tokens or set a fault on a route, then make a call. Behind them
 * stands one chain: an expired token leads to a shared renewal, then to a silent sign-in with the
 * saved password, and a refusal there sends the user to login.
 */
#include "client_fixture.h"
#include "core/accounts.h"
#include "core/api_client.h"
#include "core/app_config.h"
#include "core/session.h"
#include "core/single_flight.h"
#include "platform/qt/keychain_secure_store.h"
#include "platform/qt/settings_preferences.h"
#include "recording_redirect.h"
#include "test_keychain.h"

#include "sim/platform_simulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using Envelope = ApiClient::Envelope;

namespace {

// The simulator must know both addresses, since the tests take the passwords from its accounts.
const QString kChild = QStringLiteral("maria.popescu@velmora.test");
const QString kSibling = QStringLiteral("luca.ionescu@velmora.test");

// Header names are compared without regard to case, as HTTP treats them, and the first match wins.
// The "<absent>" text keeps a missing header apart from one sent with an empty value.
QString headerOf(const sim::RecordedRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(value);
    }
    return QStringLiteral("<absent>");
}

} // namespace

// The client against the platform simulator over HTTPS, with the real keychain.
class ApiClientTest : public QObject
{
    Q_OBJECT

private slots:
    // The authority's certificate must be trusted before the first request, or the TLS handshake
    // would fail. The password is copied once, because some tests change it in the simulator and
    // later ones sign in with the original.
    void initTestCase()
    {
        QVERIFY(m_simDir.isValid());
        QVERIFY2(m_sim.start(m_simDir.path()), qPrintable(m_sim.errorString()));
        QVERIFY(trustDevelopmentAuthority(m_sim.caCertificatePath()));
        const sim::Account *child = m_sim.auth().accountByEmail(kChild);
        QVERIFY2(child, "the simulator has no demo child under that address");
        m_childPassword = child->password;
    }

    void init()
    {
        // Has to undo what the previous test did to the shared simulator, such as changed
        // passwords, expired tokens and faults.
        m_sim.reset();
        m_app.start(m_sim.port());
        m_app.api->setLoginRedirect(&m_redirect);
        // The recorder lives as long as the test class, so old notices would otherwise count
        // against this test.
        m_redirect.notices.clear();
    }

    void cleanup() { m_app.clear(); }

    void addressLayout_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<ApiClient::Params>("params");
        QTest::addColumn<QString>("query");
        QTest::newRow("route only") << QStringLiteral("me/home") << ApiClient::Params()
                                    << QStringLiteral("route=me%2Fhome");
        // The caller's order is kept, z before a. In the query a blank becomes +, ă becomes its
        // two UTF-8 bytes %C4%83, and & and = inside a value are escaped so that they cannot split
        // it.
        QTest::newRow("parameters follow in order")
            << QStringLiteral("notifications/list")
            << ApiClient::Params{{QStringLiteral("z"), QStringLiteral("1")},
                                 {QStringLiteral("a"), QStringLiteral("ă b&c=d")}}
            << QStringLiteral("route=notifications%2Flist&z=1&a=%C4%83+b%26c%3Dd");
        // The override takes the place of the first parameter, so route appears once and still
        // leads.
        QTest::newRow("a caller's route overrides")
            << QStringLiteral("me/home")
            << ApiClient::Params{{QStringLiteral("route"), QStringLiteral("me/calls")},
                                 {QStringLiteral("x"), QStringLiteral("y")}}
            << QStringLiteral("route=me%2Fcalls&x=y");
    }

    // Compared fully encoded, since a decoded form would hide the escapes. The blanks in the path
    // become %20, unlike those in the query.
    void addressLayout()
    {
        QFETCH(QString, route);
        QFETCH(ApiClient::Params, params);
        QFETCH(QString, query);
        const QUrl url = m_app.api->uri(route, params);
        QCOMPARE(url.toString(QUrl::FullyEncoded),
                 QStringLiteral("https://127.0.0.1:%1/MOBILE%20APP/ZELK%20APP/api/v1/?")
                         .arg(m_sim.port()) +
                     query);
    }

    void signInSendsItsBodyInOrderAndStoresTheSession()
    {
        // login() returns nullopt on success and otherwise the message for the user. The address
        // is given in capitals to show that it is sent and stored as typed.
        QCOMPARE(QCoro::waitFor(m_app.api->login(kChild.toUpper(), m_childPassword)), std::nullopt);
        const auto sent = m_sim.lastRequest(QStringLiteral("auth/login"));
        QVERIFY(sent);
        const QString device = QCoro::waitFor(m_app.session->deviceId());
        // Compares bytes, so the order of the keys counts. The three values go into one arg()
        // call, which fills all places in a single pass; a "%1" inside a value would not be
        // replaced again.
        QCOMPARE(sent->body, QStringLiteral("{\"email\":\"%1\",\"password\":\"%2\",\"device_id\":"
                                            "\"%3\",\"platform\":\"android\"}")
                                 .arg(kChild.toUpper(), m_childPassword, device)
                                 .toUtf8());
        // HTTP drops a value's trailing blank on the wire; "Bearer " arrives as "Bearer".
        QCOMPARE(headerOf(*sent, "Authorization").trimmed(), QStringLiteral("Bearer"));
        QCOMPARE(headerOf(*sent, "Content-Type"), QStringLiteral("application/json"));
        QVERIFY(QCoro::waitFor(m_app.session->isLoggedIn()));
        QCOMPARE(QCoro::waitFor(m_app.session->user()).email, kChild.toUpper());
        // Signing in also saves the account, which the silent sign-in relies on later.
        QCOMPARE(QCoro::waitFor(m_app.accounts->all()).size(), 1);

        // The three headers, in order, with the new token.
        const Envelope home = QCoro::waitFor(m_app.api->get(QStringLiteral("me/home")));
        QVERIFY(ApiClient::succeeded(home));
        const auto homeRequest = m_sim.lastRequest(QStringLiteral("me/home"));
        // Other headers, such as Host, are left out, while the order of arrival is kept for the
        // three that matter.
        QStringList ours;
        for (const auto &header : homeRequest->headers) {
            const QString name = QString::fromLatin1(header.first).toLower();
            if (name == "authorization" || name == "content-type" || name == "accept")
                ours.append(name);
        }
        QCOMPARE(ours, QStringList({"authorization", "content-type", "accept"}));
        QCOMPARE(headerOf(*homeRequest, "Authorization"),
                 QStringLiteral("Bearer ") + *QCoro::waitFor(m_app.session->token()));
    }

    void requestsHittingAnExpiredTokenShareOneRefresh_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("10 requests") << 10;
        QTest::newRow("50 requests") << 50;
    }

    // Every request gets a 401 for the old token, waits for the one renewal and is then repeated.
    // With 10 requests that makes 10 + 1 + 10 = 21 in total.
    void requestsHittingAnExpiredTokenShareOneRefresh()
    {
        QFETCH(int, count);
        signInChild();
        const QString oldToken = *QCoro::waitFor(m_app.session->token());
        m_sim.expireTokens();
        // Drops the sign-in from the record, so that the counts below start at zero.
        m_sim.resetRequests();
        // The refresh is slow enough that every 401 arrives while it runs.
        m_sim.setFault(QStringLiteral("auth/refresh"), delay(500));

        // A QCoro task starts running when it is created, so the requests are all under way before
        // the first one is waited for.
        std::vector<QCoro::Task<Envelope>> requests;
        for (int i = 0; i < count; ++i)
            requests.push_back(m_app.api->get(QStringLiteral("me/home")));
        for (auto &request : requests)
            QVERIFY(ApiClient::succeeded(QCoro::waitFor(request)));

        QCOMPARE(m_sim.requestCount(QStringLiteral("auth/refresh")), 1);
        QCOMPARE(m_sim.requestCount(QStringLiteral("me/home")), 2 * count);
        // Summed over every route, so an additional request to any other address would show up as
        // well.
        int total = 0;
        for (const int routeCount : m_sim.requests().counts())
            total += routeCount;
        QCOMPARE(total, count + 1 + count);
        const QString newToken = *QCoro::waitFor(m_app.session->token());
        QVERIFY(newToken != oldToken);
        const auto sent = m_sim.requests().requests(QStringLiteral("me/home"));
        QCOMPARE(sent.size(), 2 * count);
        // For 10 requests, entries 0 to 9 carry the old token and 10 to 19 the new one: no repeat
        // went out before the renewal was done.
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(headerOf(sent[i], "Authorization"),
                     QStringLiteral("Bearer ") + (i < count ? oldToken : newToken));
        }
        QVERIFY(m_redirect.notices.isEmpty());
    }

    // When the renewal breaks with a 500, the client signs in with the saved password without
    // troubling the user. me/home is counted twice: the call that got the 401 and its repeat with
    // the new token.
    void failedRefreshFallsBackToTheSavedPassword()
    {
        signInChild();
        m_sim.expireTokens();
        m_sim.resetRequests();
        sim::Fault broken;
        broken.kind = sim::Fault::Kind::Status;
        broken.status = 500;
        broken.times = 1;
        m_sim.setFault(QStringLiteral("auth/refresh"), broken);

        const Envelope home = QCoro::waitFor(m_app.api->get(QStringLiteral("me/home")));
        QVERIFY(ApiClient::succeeded(home));
        QCOMPARE(m_sim.requestCount(QStringLiteral("auth/login")), 1);
        QCOMPARE(m_sim.requestCount(QStringLiteral("me/home")), 2);
        QVERIFY(m_redirect.notices.isEmpty());
    }

    // Here the silent sign-in is refused, as the saved password no longer matches the server's.
    // The caller gets auth set to false, and both the session and the saved account are gone.
    void changedPasswordSendsTheUserBackToLogin()
    {
        signInChild();
        QVERIFY(m_sim.setPassword(kChild, QStringLiteral("a-new-password")));
        m_sim.expireTokens();

        const Envelope home = QCoro::waitFor(m_app.api->get(QStringLiteral("me/home")));
        QCOMPARE(home.value("success"), QJsonValue(false));
        QCOMPARE(home.value("auth"), QJsonValue(false));
        QCOMPARE(home.value("message"), QJsonValue(QStringLiteral("Sesiune expirată")));
        QCOMPARE(
            m_redirect.notices,
            QStringList{QStringLiteral("Sesiunea a expirat. Te rugăm să te autentifici din nou.")});
        // The login screen fills in whose session it was.
        QCOMPARE(m_redirect.emails, QStringList{kChild});
        QVERIFY(!QCoro::waitFor(m_app.session->isLoggedIn()));
        QVERIFY(QCoro::waitFor(m_app.accounts->all()).isEmpty());
    }

    void renewalsInFlightAtSignOutBringNothingBack_data()
    {
        QTest::addColumn<QString>("slowRoute"); // the renewal still running; none: the request
                                                // starts while the sign-out runs
        QTest::addColumn<bool>("siblingSignsIn");
        QTest::newRow("token renewal, signed out") << QStringLiteral("auth/refresh") << false;
        QTest::newRow("token renewal, the sibling signs in")
            << QStringLiteral("auth/refresh") << true;
        QTest::newRow("silent sign-in, signed out") << QStringLiteral("auth/login") << false;
        QTest::newRow("silent sign-in, the sibling signs in")
            << QStringLiteral("auth/login") << true;
        QTest::newRow("request during the sign-out") << QString() << false;
    }

    // A sign-out has to win over a renewal that began before it. If the late answer were stored,
    // it would bring back the user who left or replace the sibling who signed in meanwhile.
    void renewalsInFlightAtSignOutBringNothingBack()
    {
        QFETCH(QString, slowRoute);
        QFETCH(bool, siblingSignsIn);
        signInChild();
        m_sim.expireTokens();
        m_sim.resetRequests();
        // The silent sign-in comes only after a failed token renewal, so the renewal must fail
        // first.
        if (slowRoute == u"auth/login")
            m_sim.setFault(QStringLiteral("auth/refresh"),
                           faultOf(int(sim::Fault::Kind::Status), 500));
        std::optional<QCoro::Task<Envelope>> request;
        if (slowRoute.isEmpty()) {
            // Started but not yet waited for, so that the request on the next line begins while
            // the sign-out is still running.
            QCoro::Task<bool> signOut = m_app.session->clear();
            request = m_app.api->get(QStringLiteral("me/home"));
            QVERIFY(QCoro::waitFor(signOut));
        } else {
            // Long enough for the sign-out, and the sibling's sign-in where there is one, to
            // finish while the renewal is still open.
            m_sim.setFault(slowRoute, delay(1500));
            request = m_app.api->get(QStringLiteral("me/home"));
            // Keeps the event loop turning until the renewal has reached the simulator. Signing
            // out earlier would test a different case.
            QTRY_COMPARE(m_sim.requestCount(slowRoute), 1);
            QVERIFY(QCoro::waitFor(m_app.session->clear()));
        }
        // Both stay empty unless the sibling signs in: after a plain sign-out no token and no user
        // may be left.
        std::optional<QString> expectedToken;
        std::optional<QString> expectedEmail;
        if (siblingSignsIn) {
            // Otherwise the sibling's own sign-in would run into the delay set on auth/login.
            m_sim.clearFaults();
            const QString password = m_sim.auth().accountByEmail(kSibling)->password;
            QCOMPARE(QCoro::waitFor(m_app.api->login(kSibling, password)), std::nullopt);
            expectedToken = QCoro::waitFor(m_app.session->token());
            expectedEmail = kSibling;
        }
        // Waited for only now, so the checks below run after the old request has come to its end.
        const Envelope home = QCoro::waitFor(*request);

        QCOMPARE(QCoro::waitFor(m_app.session->token()), expectedToken);
        QCOMPARE(QCoro::waitFor(m_app.session->user()).email, expectedEmail);
        // Nor at the next start.
        Session restarted(*m_app.preferences, *m_app.keychain);
        // A second session over the same stores shows what was persisted, not just what the first
        // one holds in memory.
        QCOMPARE(QCoro::waitFor(restarted.token()), expectedToken);
        // Nothing repeated in the sibling's name, nor the sibling sent back to the sign-in.
        QVERIFY(!ApiClient::succeeded(home));
        if (siblingSignsIn)
            QVERIFY(m_redirect.notices.isEmpty());
    }

    // With false as the last argument a 401 starts no renewal and no redirect. The server's own
    // message comes through, and the missing "auth" key sets this answer apart from an ended
    // session.
    void unauthorisedWithoutRetryIsDecodedLikeAnyAnswer()
    {
        const Envelope answer =
            QCoro::waitFor(m_app.api->post(QStringLiteral("auth/logout"), {}, false));
        QCOMPARE(answer.value("success"), QJsonValue(false));
        QVERIFY(!answer.contains("auth"));
        QVERIFY(answer.value("message").isString());
        QCOMPARE(m_sim.requestCount(QStringLiteral("auth/refresh")), 0);
        QVERIFY(m_redirect.notices.isEmpty());
    }

    // An answer that arrives but is no JSON object gives a message with its HTTP status. A
    // connection that breaks gives the connection message instead, even if part of the body had
    // arrived.
    void answersThatAreNotAnObject_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("500 with an HTML page")
            << int(sim::Fault::Kind::Status) << 500
            << QStringLiteral("Răspuns invalid de la server (500).");
        QTest::newRow("a JSON array") << int(sim::Fault::Kind::JsonArray) << 0
                                      << QStringLiteral("Răspuns invalid de la server (200).");
        QTest::newRow("invalid UTF-8") << int(sim::Fault::Kind::InvalidUtf8) << 0
                                       << QStringLiteral("Răspuns invalid de la server (200).");
        QTest::newRow("cut connection")
            << int(sim::Fault::Kind::Cut) << 0 << QStringLiteral("Nu s-a putut conecta la server.");
        QTest::newRow("body shorter than announced")
            << int(sim::Fault::Kind::Truncated) << 0
            << QStringLiteral("Nu s-a putut conecta la server.");
        QTest::newRow("reset connection") << int(sim::Fault::Kind::Reset) << 0
                                          << QStringLiteral("Nu s-a putut conecta la server.");
    }

    void answersThatAreNotAnObject()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, message);
        signInChild();
        const sim::Fault fault = faultOf(kind, status);
        m_sim.setFault(QStringLiteral("me/home"), fault);
        const Envelope answer = QCoro::waitFor(m_app.api->get(QStringLiteral("me/home")));
        QCOMPARE(answer.value("success"), QJsonValue(false));
        QCOMPARE(answer.value("message").toString(), message);
        // The messages for a lost connection are the ones that begin with "Nu ", so offline must
        // be true for those alone. A missing key reads as false and passes for the others.
        QCOMPARE(answer.value("offline").toBool(), message.startsWith(QStringLiteral("Nu ")));
    }

    // Only a refusal by the server costs the saved account; anything else that goes wrong on the
    // way says nothing about the password.
    void signInFailuresThatAreNoRefusalKeepTheAccount_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString lost = QStringLiteral("Nu s-a putut conecta la server.");
        QTest::newRow("502 with a gateway's page")
            << int(sim::Fault::Kind::Status) << 502
            << QStringLiteral("Răspuns invalid de la server (502).");
        // A status of 200 is not enough: without a readable JSON object it is neither a sign-in
        // nor a refusal.
        QTest::newRow("a portal's page with 200")
            << int(sim::Fault::Kind::Status) << 200
            << QStringLiteral("Răspuns invalid de la server (200).");
        QTest::newRow("429 rate limit") << int(sim::Fault::Kind::Status) << 429
                                        << QStringLiteral("Răspuns invalid de la server (429).");
        QTest::newRow("invalid JSON text") << int(sim::Fault::Kind::InvalidUtf8) << 0
                                           << QStringLiteral("Răspuns invalid de la server (200).");
        QTest::newRow("cut") << int(sim::Fault::Kind::Cut) << 0 << lost;
        QTest::newRow("truncated") << int(sim::Fault::Kind::Truncated) << 0 << lost;
        QTest::newRow("reset") << int(sim::Fault::Kind::Reset) << 0 << lost;
    }

    // The same fault is tried first on a sign-in by the user, then on a silent one. Both times the
    // saved account must remain, because the recovery at the end depends on it.
    void signInFailuresThatAreNoRefusalKeepTheAccount()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, message);
        signInChild();
        const sim::Fault fault = faultOf(kind, status);
        m_sim.setFault(QStringLiteral("auth/login"), fault);
        QCOMPARE(QCoro::waitFor(m_app.api->login(kChild, m_childPassword)), message);
        QCOMPARE(QCoro::waitFor(m_app.accounts->all()).size(), 1);

        // The same during a silent sign-in: the session stays, nothing is forgotten, and the user
        // stays where they are.
        m_sim.expireTokens();
        // Now both routes fail, so neither the renewal nor the silent sign-in after it can rescue
        // the request.
        m_sim.setFault(QStringLiteral("auth/refresh"), fault);
        const Envelope home = QCoro::waitFor(m_app.api->get(QStringLiteral("me/home")));
        QCOMPARE(home.value("success"), QJsonValue(false));
        // An "auth" key would mean that the session is over, as it does after a changed password.
        QVERIFY(!home.contains("auth"));
        QVERIFY(m_redirect.notices.isEmpty());
        QVERIFY(QCoro::waitFor(m_app.session->isLoggedIn()));
        QCOMPARE(QCoro::waitFor(m_app.accounts->all()).size(), 1);

        // Once the server is back, the same session recovers on its own.
        m_sim.clearFaults();
        QVERIFY(ApiClient::succeeded(QCoro::waitFor(m_app.api->get(QStringLiteral("me/home")))));
        QVERIFY(m_redirect.notices.isEmpty());
    }

    void refusalAnsweredWithSuccessFalseForgetsTheAccount()
    {
        signInChild();
        // The simulator serves the whole run, so the real route is kept here and put back once the
        // sign-in has been tried.
        const std::optional<sim::ApiRoute> real = m_sim.apiRoute(QStringLiteral("auth/login"));
        QVERIFY(real);
        m_sim.addApiRoute(QStringLiteral("auth/login"),
                          {{"POST"}, false, [](const sim::ApiCall &) {
                               return sim::HttpResponse::json(
                                   QJsonObject{{"success", false}, {"message", "Parolă greșită."}});
                           }});
        // The server's wording reaches the caller unchanged, and the refusal of the saved password
        // removes the account.
        QCOMPARE(QCoro::waitFor(m_app.api->login(kChild, m_childPassword)),
                 QStringLiteral("Parolă greșită."));
        m_sim.addApiRoute(QStringLiteral("auth/login"), *real);
        QVERIFY(QCoro::waitFor(m_app.accounts->all()).isEmpty());
    }

    // What happens after a lost answer is the client's own rule: the request itself reaches the
    // server once, however the connection ends.
    void postsReachTheServerOnce_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("kind");
        // Three routes with two ways to lose the connection give six rows, named for instance
        // "me/calls cut".
        for (const QString &route :
             {QStringLiteral("auth/login"), QStringLiteral("auth/web-session"),
              QStringLiteral("me/calls")}) {
            for (const auto kind : {sim::Fault::Kind::Cut, sim::Fault::Kind::Reset}) {
                QTest::addRow("%s %s", qPrintable(route),
                              kind == sim::Fault::Kind::Cut ? "cut" : "reset")
                    << route << int(kind);
            }
        }
    }

    void postsReachTheServerOnce()
    {
        QFETCH(QString, route);
        QFETCH(int, kind);
        signInChild();
        // A connection that has served a request before: the one Qt would send the POST on again.
        QVERIFY(ApiClient::succeeded(QCoro::waitFor(m_app.api->get(QStringLiteral("me/home")))));
        // Without this the sign-in above would be counted too, and the auth/login rows would see
        // two requests.
        m_sim.resetRequests();
        sim::Fault fault;
        fault.kind = sim::Fault::Kind(kind);
        m_sim.setFault(route, fault);
        Envelope answer;
        // login() returns a message rather than an envelope, so any value at all means that it
        // failed.
        if (route == QLatin1String("auth/login")) {
            QVERIFY(QCoro::waitFor(m_app.api->login(kChild, m_childPassword)).has_value());
        } else {
            answer = QCoro::waitFor(
                m_app.api->post(route, {{QStringLiteral("call_id"), QStringLiteral("1")}}));
            QCOMPARE(answer.value("offline"), QJsonValue(true));
        }
        QCOMPARE(m_sim.requestCount(route), 1);
        m_sim.clearFaults();
    }

    void noAnswerInTimeIsOffline()
    {
        // A tenth of the 3000 ms delay set below, so the client gives up long before the answer
        // comes. Running out of time has its own message, different from that of a lost
        // connection.
        m_app.api->setTimeout(std::chrono::milliseconds(300));
        m_sim.setFault(QStringLiteral("me/home"), delay(3000));
        const Envelope answer = QCoro::waitFor(m_app.api->get(QStringLiteral("me/home")));
        QCOMPARE(answer.value("offline"), QJsonValue(true));
        QCOMPARE(answer.value("message"),
                 QJsonValue(QStringLiteral("Serverul nu răspunde. Verifică internetul.")));
    }

    // A reply can end and be deleted before the wait on it resumes (its client going at that
    // moment): the wait must resume once, never a second time into a finished coroutine.
    void aWaitFedByEndAndDeletionResumesOnce()
    {
        // A plain object plays the reply: its name change stands for the end, its destruction for
        // the deletion. Both are connected to land().
        auto *reply = new QObject;
        FlightSignal ended;
        QObject::connect(reply, &QObject::objectNameChanged, &ended, &FlightSignal::land);
        QObject::connect(reply, &QObject::destroyed, &ended, &FlightSignal::land);
        int resumed = 0;
        // The pointers are passed as parameters because a coroutine copies those into its frame,
        // whereas captures would stay behind in the lambda object.
        const auto wait = [](FlightSignal *signal, int *count) -> QCoro::Task<> {
            co_await qCoro(signal, &FlightSignal::landed);
            ++*count;
        };
        QCoro::Task<> waiting = wait(&ended, &resumed);
        // Both signals fire before the event loop runs again, so land() is called twice while the
        // coroutine is still suspended.
        reply->setObjectName(QStringLiteral("finished"));
        delete reply;
        // Both ends are queued by now; deliver everything that is.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(resumed, 1);
        // Ready means that the coroutine ran to its end, and did not merely wake up once.
        QVERIFY(waiting.isReady());
    }

    // Nobody has signed in here. The Authorization header is sent all the same, with nothing after
    // the word Bearer.
    void noStoredTokenSendsABareBearer()
    {
        QCoro::waitFor(m_app.api->get(QStringLiteral("me/home")));
        QCOMPARE(headerOf(*m_sim.lastRequest(QStringLiteral("me/home")), "Authorization").trimmed(),
                 QStringLiteral("Bearer"));
    }

    // The order matters: each step needs the account still saved, so the one that removes it comes
    // last.
    void refusedSignInForgetsOnlyAnAccountWithThatPassword()
    {
        signInChild();
        // Offline: the account stays.
        sim::Fault cut;
        cut.kind = sim::Fault::Kind::Cut;
        m_sim.setFault(QStringLiteral("auth/login"), cut);
        QCOMPARE(QCoro::waitFor(m_app.api->login(kChild, m_childPassword)),
                 QStringLiteral("Nu s-a putut conecta la server."));
        m_sim.clearFaults();
        QCOMPARE(QCoro::waitFor(m_app.accounts->all()).size(), 1);
        // Refused with another password: the account stays.
        QVERIFY(QCoro::waitFor(m_app.api->login(kChild, QStringLiteral("wrong"))).has_value());
        QCOMPARE(QCoro::waitFor(m_app.accounts->all()).size(), 1);
        // Refused with exactly the saved password: it goes.
        QVERIFY(m_sim.setPassword(kChild, QStringLiteral("changed")));
        QVERIFY(QCoro::waitFor(m_app.api->login(kChild, m_childPassword)).has_value());
        QVERIFY(QCoro::waitFor(m_app.accounts->all()).isEmpty());
    }

    // Each row spoils one part of the sign-in data: the user is missing, the id is a string, or
    // the token is a number.
    void malformedSuccessfulSignInIsAClearFailure_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("no user") << QByteArray(R"({"token":"t","refresh_token":"r"})");
        QTest::newRow("id not a number")
            << QByteArray(R"({"token":"t","refresh_token":"r","user":{"id":"7"}})");
        QTest::newRow("token not a text")
            << QByteArray(R"({"token":5,"refresh_token":"r","user":{"id":7}})");
    }

    // The answer claims success but cannot be used, so it must count as a failure and leave
    // neither a session nor a saved account behind.
    void malformedSuccessfulSignInIsAClearFailure()
    {
        QFETCH(QByteArray, data);
        const QJsonObject payload = QJsonDocument::fromJson(data).object();
        const std::optional<sim::ApiRoute> real = m_sim.apiRoute(QStringLiteral("auth/login"));
        QVERIFY(real);
        // The handler captures the payload by value and so holds its own copy.
        m_sim.addApiRoute(
            QStringLiteral("auth/login"),
            {{"POST"}, false, [payload](const sim::ApiCall &) {
                 return sim::HttpResponse::json(QJsonObject{{"success", true}, {"data", payload}});
             }});
        QCOMPARE(QCoro::waitFor(m_app.api->login(kChild, QStringLiteral("x"))),
                 QStringLiteral("Răspuns invalid de la server."));
        QVERIFY(!QCoro::waitFor(m_app.session->isLoggedIn()));
        QVERIFY(QCoro::waitFor(m_app.accounts->all()).isEmpty());
        m_sim.addApiRoute(QStringLiteral("auth/login"), *real);
    }

private:
    // The data tables carry the kind as an int; here it becomes the enum again. Fields not set
    // keep their defaults.
    static sim::Fault faultOf(int kind, int status)
    {
        sim::Fault fault;
        fault.kind = sim::Fault::Kind(kind);
        fault.status = status;
        return fault;
    }

    // The answer is only held back, not spoiled: a renewal slowed this way still succeeds.
    static sim::Fault delay(int ms)
    {
        sim::Fault fault;
        fault.kind = sim::Fault::Kind::Delay;
        fault.delayMs = ms;
        return fault;
    }

    // Leaves both a session and a saved account, which renewals and silent sign-ins need. Its own
    // request is recorded too, so tests that count auth/login reset the record afterwards.
    void signInChild()
    {
        QCOMPARE(QCoro::waitFor(m_app.api->login(kChild, m_childPassword)), std::nullopt);
    }

    // Declared before the simulator that runs in it, so the directory is removed only after the
    // simulator is gone.
    QTemporaryDir m_simDir;
    sim::PlatformSimulator m_sim;
    test::ClientFixture m_app;
    QString m_childPassword;
    test::RecordingRedirect m_redirect;
};

// No GUI application is needed, because the login redirect is a recorder and opens no screen.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "test_api_client.moc"
