/*
 * Runs the platform simulator inside the test process and checks sign-in, access tokens, refresh
 * tokens, logout, password changes and the request log over real HTTPS requests. A new SimFixture
 * is built before each test function or data row, so tokens, passwords and recorded requests do
 * not carry over. The usual path is to sign in through the fixture, take "token" or
 * "refresh_token" from the answer, change something on the server, then see with home() or
 * refresh() whether the session still works. Server state is changed through control URLs or
 * directly on the simulator object; both reach the same instance, so one can confirm the other.
 */
#include "sim_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using velmora::sim::demoAccounts;

namespace {
// Has to match an account the simulator knows; login() also expects the id, name and role that
// belong to it.
const QString kChild = QStringLiteral("maria.popescu@velmora.test");
const QString kChildPassword = QStringLiteral("maria2024");
// Differs from the default device id of SimFixture::signIn(), so a recorded logout with this id
// must have taken it from the logout request, not from the sign-in.
const QString kDevice = QStringLiteral("5f0c2a9e41d34b7c8e6a1b2c3d4e5f60");

// A missing key and a value that is not a string both give an empty string. That suits checks for
// absent tokens, but numbers such as the user id must be compared as QJsonValue instead.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}
} // namespace

// Qt Test finds the tests through the meta-object, so a new test has to be declared under private
// slots. A slot named like a test plus "_data" supplies that test's rows.
class TestSimAuth : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_fixture = std::make_unique<SimFixture>(); }
    // Runs after a failed check too. The fixture's members are destroyed in reverse order: client
    // first, then simulator, then the data folder that it used.
    void cleanup() { m_fixture.reset(); }

    void login_data();
    void login();
    void everyDemoAccountSignsInAndGetsItsDashboard();
    void childDashboardsShowProgressOrTheirAbsence();
    void protectedRouteRefusesMissingOrUnknownToken_data();
    void protectedRouteRefusesMissingOrUnknownToken();
    void refreshTokensWorkOnce();
    void expiredTokenIsRefusedAndRefreshRenewsIt();
    void tokenLifetimeAppliesToNewTokensUntilReset();
    void logoutEndsTheSessionAndRecordsTheDevice();
    void logoutWithExpiredTokenStillEndsTheSession();
    void passwordChangeEndsSessionsUntilReset();
    void requestsAreRecordedAsSent();
    void controlRefusesBadInput_data();
    void controlRefusesBadInput();

private:
    // Valid only between init() and cleanup(); the pointer is null outside them.
    SimFixture &f() { return *m_fixture; }
    // Sends no Authorization header: the refresh token in the body is the sole credential, which
    // is what lets a client renew after its access token has expired.
    SimReply refresh(const QString &refreshToken)
    {
        return f().client->post(f().api(u"auth/refresh"_qs),
                                QJsonDocument(QJsonObject{{u"refresh_token"_qs, refreshToken},
                                                          {u"device_id"_qs, kDevice}})
                                    .toJson(QJsonDocument::Compact),
                                {{"Content-Type", "application/json"}});
    }
    // The probe for an access token: 200 while it is accepted, 401 once it is expired, forgotten
    // or logged out.
    SimReply home(const QString &token)
    {
        return f().client->apiGet(f().api(u"me/home"_qs), token);
    }

    std::unique_ptr<SimFixture> m_fixture;
};

void TestSimAuth::login_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // empty: signed in

    // Fills in a complete request, so a row built with it departs from the accepted one just in
    // the value under test.
    const auto body = [](const QString &email, const QString &password) {
        return QJsonObject{{u"email"_qs, email},
                           {u"password"_qs, password},
                           {u"device_id"_qs, kDevice},
                           {u"platform"_qs, u"android"_qs}};
    };
    QTest::newRow("right password") << body(kChild, kChildPassword) << 200 << QString();
    // E-mails match regardless of letter case. login() still expects kChild in the answer, so the
    // stored spelling comes back and not the typed one.
    QTest::newRow("e-mail in other letter case")
        << body(u"Maria.POPESCU@Velmora.Test"_qs, kChildPassword) << 200 << QString();
    // Differs from the right password in the case of one letter: passwords, unlike e-mails, are
    // compared exactly.
    QTest::newRow("wrong password")
        << body(kChild, u"Maria2024"_qs) << 401 << u"E-mail sau parolă greșită."_qs;
    // Same status and text as a wrong password, so the answer does not tell which of the two was
    // wrong.
    QTest::newRow("unknown e-mail") << body(u"nobody@velmora.test"_qs, kChildPassword) << 401
                                    << u"E-mail sau parolă greșită."_qs;
    // An incomplete request is a 400 with its own message, not a failed sign-in.
    QTest::newRow("no password") << QJsonObject{{u"email"_qs, kChild}} << 400
                                 << u"Introdu e-mailul și parola."_qs;
}

void TestSimAuth::login()
{
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QString, message);

    const SimReply reply = f().client->apiPost(f().api(u"auth/login"_qs), body);
    QCOMPARE(reply.status, status);
    QVERIFY(reply.contentType.startsWith("application/json"));
    const QJsonObject answer = reply.json();
    // A missing "success" fails in refused rows too, because an undefined value equals neither
    // true nor false.
    QCOMPARE(answer.value(u"success"_qs), QJsonValue(message.isEmpty()));
    if (!message.isEmpty()) {
        QCOMPARE(text(answer, "message"), message);
        return;
    }
    const QJsonObject data = answer.value(u"data"_qs).toObject();
    QVERIFY(!text(data, "token").isEmpty());
    QVERIFY(!text(data, "refresh_token").isEmpty());
    // The two tokens have different uses, so one value must not serve as both.
    QVERIFY(text(data, "token") != text(data, "refresh_token"));
    const QJsonObject user = data.value(u"user"_qs).toObject();
    // The rows that get this far sign in as the same account, hence the fixed values. Comparing as
    // QJsonValue also demands a number: the text "1042" would fail.
    QCOMPARE(user.value(u"id"_qs), QJsonValue(1042));
    QCOMPARE(text(user, "name"), u"Maria Popescu"_qs);
    QCOMPARE(text(user, "role"), u"PATHFINDER"_qs);
    QCOMPARE(text(user, "email"), kChild);
    QVERIFY(user.contains(u"avatar_url"_qs));
    // The avatar may be null, but the key has to be there: a missing key reads as undefined, which
    // is neither null nor a string.
    QVERIFY(user.value(u"avatar_url"_qs).isNull() || user.value(u"avatar_url"_qs).isString());
    QCOMPARE(home(text(data, "token")).status, 200);
}

// Ties the list of demo accounts to the role map in both directions: each account's role must lead
// to the mapped profile, and each mapped role must be held by some account.
void TestSimAuth::everyDemoAccountSignsInAndGetsItsDashboard()
{
    const QHash<QString, QString> profiles{{u"PATHFINDER"_qs, u"pathfinder"_qs},
                                           {u"PARENT"_qs, u"parent"_qs},
                                           {u"INSTRUCTOR"_qs, u"staff"_qs},
                                           {u"TEAM_LEADER"_qs, u"staff"_qs},
                                           {u"DIRECTOR"_qs, u"staff"_qs},
                                           {u"NATIONAL_DIRECTOR"_qs, u"staff"_qs},
                                           {u"ADMIN"_qs, u"staff"_qs}};
    QSet<QString> roles;
    for (const auto &account : demoAccounts()) {
        QVERIFY(account.email.endsWith(u"@velmora.test"_qs));
        const QJsonObject session = f().signIn(account.email, account.password);
        QVERIFY2(!text(session, "token").isEmpty(), qPrintable(account.email));
        const SimReply reply = home(text(session, "token"));
        QCOMPARE(reply.status, 200);
        const QJsonObject data = reply.json().value(u"data"_qs).toObject();
        const QJsonObject user = data.value(u"user"_qs).toObject();
        // A role absent from the map looks up as an empty string, which does not match a dashboard
        // that names its profile.
        QCOMPARE(text(user, "profile"), profiles.value(account.role));
        QCOMPARE(text(user, "role"), account.role);
        QCOMPARE(text(user, "first_name"), account.firstName);
        QVERIFY(data.value(u"unread_notifications"_qs).isDouble());
        QVERIFY(data.value(u"arena_live"_qs).isArray());
        // These lists may be empty, but must be arrays for everyone except pathfinders.
        if (text(user, "profile") != u"pathfinder"_qs) {
            for (const char *list : {"children", "teams", "clubs"})
                QVERIFY2(data.value(QLatin1String(list)).isArray(), list);
        }
        roles.insert(account.role);
    }
    // The set ignores repeated roles, so all 7 mapped ones must have occurred; two accounts with
    // the same role count once.
    QCOMPARE(roles.size(), profiles.size());
}

// Compares two children with opposite data, one with chapters, a team and quiz attempts and one
// with none, to fix how the dashboard expresses "nothing yet".
void TestSimAuth::childDashboardsShowProgressOrTheirAbsence()
{
    const QJsonObject maria =
        home(text(f().signIn(kChild, kChildPassword), "token")).json()[u"data"_qs].toObject();
    const QJsonArray chapters = maria[u"chapters"_qs].toArray();
    QVERIFY(chapters.size() >= 3);
    int done = 0;
    bool inProgress = false;
    for (const QJsonValue &chapter : chapters) {
        QVERIFY(!chapter[u"book"_qs].toString().isEmpty());
        QVERIFY(chapter[u"chapter"_qs].isDouble());
        done += chapter[u"done"_qs].toBool() ? 1 : 0;
        // True once some chapter is started but unfinished. Not done with progress 0 means not
        // started and does not count.
        inProgress |= !chapter[u"done"_qs].toBool() && chapter[u"progress"_qs].toDouble() > 0;
    }
    QVERIFY(done > 0 && inProgress);
    // The server's total must agree with its own list: chapters done, done, not done give 2.
    QCOMPARE(maria[u"chapters_done"_qs].toInt(), done);
    QVERIFY(!maria[u"team"_qs][u"name"_qs].toString().isEmpty());
    const QJsonObject quiz = maria[u"quiz"_qs].toObject();
    QVERIFY(quiz[u"attempts"_qs].toInt() > 0);
    const QDateTime lastQuiz = QDateTime::fromString(quiz[u"last_at"_qs].toString(), Qt::ISODate);
    QVERIFY(lastQuiz.isValid() && lastQuiz < QDateTime::currentDateTimeUtc());
    // first() on an empty array gives an undefined value, so a dashboard without a live room fails
    // at the next check instead of crashing.
    const QJsonObject room = maria[u"arena_live"_qs].toArray().first().toObject();
    QVERIFY(room[u"id"_qs].isDouble() && !room[u"label"_qs].toString().isEmpty());
    QVERIFY(room[u"online"_qs].isDouble());

    const QJsonObject luca =
        home(text(f().signIn(u"luca.ionescu@velmora.test"_qs, u"luca2024"_qs), "token"))
            .json()[u"data"_qs]
            .toObject();
    QCOMPARE(luca[u"user"_qs][u"profile"_qs].toString(), u"pathfinder"_qs);
    // No team means no key at all, not a null. The two checks below are looser: a missing list or
    // quiz object would also read as empty and 0.
    QVERIFY(!luca.contains(u"team"_qs));
    QVERIFY(luca[u"chapters"_qs].toArray().isEmpty());
    QCOMPARE(luca[u"quiz"_qs].toObject().value(u"attempts"_qs).toInt(), 0);
}

void TestSimAuth::protectedRouteRefusesMissingOrUnknownToken_data()
{
    QTest::addColumn<QByteArray>("authorization"); // null: no header at all
    QTest::newRow("no header") << QByteArray();
    QTest::newRow("bearer without token") << QByteArray("Bearer ");
    QTest::newRow("unknown token") << QByteArray("Bearer Zm9vYmFy");
    QTest::newRow("other scheme") << QByteArray("Basic bWFyaWE6bWFyaWEyMDI0");
}

void TestSimAuth::protectedRouteRefusesMissingOrUnknownToken()
{
    QFETCH(QByteArray, authorization);
    // Makes sure a valid session exists, so the 401 is about the header sent and not about a
    // server without sessions.
    f().signIn(kChild, kChildPassword);
    SimClient::Headers headers;
    // isNull() separates "send no header" from a header whose value happens to be short or empty.
    if (!authorization.isNull())
        headers.append({"Authorization", authorization});
    const SimReply reply = f().client->get(f().api(u"me/home"_qs), headers);
    QCOMPARE(reply.status, 401);
    QCOMPARE(reply.json().value(u"success"_qs), QJsonValue(false));
    QCOMPARE(text(reply.json(), "message"), u"Token expirat"_qs);
}

// Follows the chain of refresh tokens: the first yields a new pair, the first again is refused,
// and the second still works. The order matters, since a token is used up by its first success.
void TestSimAuth::refreshTokensWorkOnce()
{
    const QJsonObject session = f().signIn(kChild, kChildPassword);
    const SimReply first = refresh(text(session, "refresh_token"));
    QCOMPARE(first.json().value(u"success"_qs), QJsonValue(true));
    const QJsonObject renewed = first.json().value(u"data"_qs).toObject();
    QVERIFY(!text(renewed, "token").isEmpty());
    QVERIFY(text(renewed, "token") != text(session, "token"));
    QVERIFY(text(renewed, "refresh_token") != text(session, "refresh_token"));
    QCOMPARE(home(text(renewed, "token")).status, 200);

    const SimReply reused = refresh(text(session, "refresh_token"));
    QCOMPARE(reused.json().value(u"success"_qs), QJsonValue(false));
    QVERIFY(!text(reused.json(), "message").isEmpty());

    // The refused reuse has not ended the session: the newer refresh token is still good.
    QCOMPARE(refresh(text(renewed, "refresh_token")).json().value(u"success"_qs), QJsonValue(true));
    QCOMPARE(refresh(QString()).json().value(u"success"_qs), QJsonValue(false));
}

void TestSimAuth::expiredTokenIsRefusedAndRefreshRenewsIt()
{
    const QJsonObject session = f().signIn(kChild, kChildPassword);
    // Shows that the token worked beforehand, so the later 401 is the effect of expire-tokens.
    QCOMPARE(home(text(session, "token")).status, 200);

    QCOMPARE(f().client->post(f().control(u"expire-tokens"_qs), {}).status, 200);
    const SimReply expired = home(text(session, "token"));
    QCOMPARE(expired.status, 401);
    // Compares the whole object, so an extra key fails, as does leaving out "data" instead of
    // sending it as null.
    QCOMPARE(expired.json(), (QJsonObject{{u"success"_qs, false},
                                          {u"message"_qs, u"Token expirat"_qs},
                                          {u"data"_qs, QJsonValue::Null}}));

    // Expiring access tokens leaves refresh tokens usable.
    const SimReply renewed = refresh(text(session, "refresh_token"));
    QCOMPARE(renewed.json().value(u"success"_qs), QJsonValue(true));
    QCOMPARE(home(text(renewed.json()[u"data"_qs].toObject(), "token")).status, 200);
}

// The lifetime is applied when a token is issued, so changing it does not touch tokens already
// handed out.
void TestSimAuth::tokenLifetimeAppliesToNewTokensUntilReset()
{
    const QString before = text(f().signIn(kChild, kChildPassword), "token");
    // Zero is the lowest value accepted; a negative one is refused in controlRefusesBadInput().
    const SimReply set = f().client->post(f().control(u"token-lifetime"_qs), R"({"seconds":0})");
    QCOMPARE(set.status, 200);
    QCOMPARE(f().simulator.tokenLifetime(), 0);

    // With lifetime 0 the sign-in still returns a token, but it has expired by the time it is
    // used, while "before" keeps its 3600 seconds.
    QCOMPARE(home(text(f().signIn(kChild, kChildPassword), "token")).status, 401);
    QCOMPARE(home(before).status, 200);

    QCOMPARE(f().client->post(f().control(u"reset"_qs), {}).status, 200);
    QCOMPARE(f().simulator.tokenLifetime(), 3600);
    QCOMPARE(home(before).status, 401); // reset forgets every token
    QCOMPARE(home(text(f().signIn(kChild, kChildPassword), "token")).status, 200);
}

void TestSimAuth::logoutEndsTheSessionAndRecordsTheDevice()
{
    const QJsonObject session = f().signIn(kChild, kChildPassword);
    const QJsonObject other = f().signIn(kChild, kChildPassword);
    const SimReply reply = f().client->apiPost(
        f().api(u"auth/logout"_qs), {{u"device_id"_qs, kDevice}}, text(session, "token"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value(u"success"_qs), QJsonValue(true));

    const QJsonObject logouts = f().client->get(f().control(u"logouts"_qs)).json();
    // One entry for one logout, although the account signed in twice.
    QCOMPARE(logouts[u"device_ids"_qs].toArray(), QJsonArray{kDevice});
    QCOMPARE(f().simulator.loggedOutDevices(), QStringList{kDevice});

    QCOMPARE(home(text(session, "token")).status, 401);
    QCOMPARE(refresh(text(session, "refresh_token")).json().value(u"success"_qs),
             QJsonValue(false));
    // Another sign-in of the same user is a session of its own.
    QCOMPARE(home(text(other, "token")).status, 200);
}

// An expired token must still identify its session at logout, or a client that was idle too long
// would leave its refresh token alive.
void TestSimAuth::logoutWithExpiredTokenStillEndsTheSession()
{
    const QJsonObject session = f().signIn(kChild, kChildPassword);
    f().simulator.expireTokens();
    const SimReply reply = f().client->apiPost(
        f().api(u"auth/logout"_qs), {{u"device_id"_qs, kDevice}}, text(session, "token"));
    QCOMPARE(reply.json().value(u"success"_qs), QJsonValue(true));
    QCOMPARE(refresh(text(session, "refresh_token")).json().value(u"success"_qs),
             QJsonValue(false));

    const SimReply unknown =
        f().client->apiPost(f().api(u"auth/logout"_qs), {{u"device_id"_qs, kDevice}}, u"nope"_qs);
    QCOMPARE(unknown.status, 401);
    // The unknown token added nothing; the single entry is from the first logout.
    QCOMPARE(f().simulator.loggedOutDevices().size(), 1);
}

void TestSimAuth::passwordChangeEndsSessionsUntilReset()
{
    const QJsonObject session = f().signIn(kChild, kChildPassword);
    // The mixed-case address shows that the control interface finds accounts regardless of letter
    // case too.
    const SimReply changed =
        f().client->post(f().control(u"password"_qs),
                         R"({"email":"MARIA.popescu@velmora.test","password":"nou-2025"})");
    QCOMPARE(changed.status, 200);

    // A refused sign-in carries no token, so text() gives an empty string.
    QVERIFY(text(f().signIn(kChild, kChildPassword), "token").isEmpty());
    QVERIFY(!text(f().signIn(kChild, u"nou-2025"_qs), "token").isEmpty());
    QCOMPARE(refresh(text(session, "refresh_token")).json().value(u"success"_qs),
             QJsonValue(false));
    const QJsonArray accounts =
        f().client->get(f().control(u"accounts"_qs)).json()[u"accounts"_qs].toArray();
    // contains() compares complete objects, so the entry must have exactly these five keys, and
    // the password shown is the current one.
    QVERIFY(accounts.contains(QJsonObject{{u"id"_qs, 1042},
                                          {u"email"_qs, kChild},
                                          {u"role"_qs, u"PATHFINDER"_qs},
                                          {u"name"_qs, u"Maria Popescu"_qs},
                                          {u"password"_qs, u"nou-2025"_qs}}));

    // Changing the password of an unknown account is refused and does not create one.
    QCOMPARE(f().client
                 ->post(f().control(u"password"_qs), R"({"email":"x@velmora.test","password":"a"})")
                 .status,
             404);
    f().simulator.reset();
    QVERIFY(!text(f().signIn(kChild, kChildPassword), "token").isEmpty());
}

void TestSimAuth::requestsAreRecordedAsSent()
{
    const QByteArray body = R"({"email":"maria.popescu@velmora.test","password":"gre\u0219it"})";
    // Refused for its password but recorded all the same. Header order and the trailing space in
    // "Bearer " are deliberate, as both are checked below.
    f().client->post(f().api(u"auth/login"_qs), body,
                     {{"Authorization", "Bearer "},
                      {"Content-Type", "application/json"},
                      {"Accept", "application/json"}});
    f().signIn(kChild, kChildPassword);

    const QJsonObject log =
        f().client->get(QUrl(f().control(u"requests"_qs).toString() + u"?route=auth/login"_qs))
            .json();
    // The refused and the successful sign-in both count; "last" is the one made by signIn().
    QCOMPARE(log[u"count"_qs].toInt(), 2);
    const QJsonObject last = log[u"last"_qs].toObject();
    QCOMPARE(last[u"method"_qs].toString(), u"POST"_qs);
    // The recorded path is decoded, with spaces rather than %20. The route is in the query.
    QCOMPARE(last[u"path"_qs].toString(), u"/MOBILE APP/ZELK APP/api/v1/"_qs);
    QCOMPARE(last[u"query"_qs].toString(), u"route=auth/login"_qs);
    QVERIFY(last[u"body"_qs].toString().contains(u"\"platform\":\"android\""_qs));

    const velmora::sim::RecordedRequest first =
        f().simulator.requests().requests(u"auth/login"_qs).first();
    QCOMPARE(first.body, body);
    // Header names are compared in lower case because HTTP ignores their case; their order is what
    // is tested.
    QStringList names;
    for (const auto &[name, value] : first.headers) {
        names.append(QString::fromLatin1(name).toLower());
        if (names.last() == u"authorization"_qs)
            QCOMPARE(value, QByteArray("Bearer "));
    }
    const qsizetype authorization = names.indexOf(u"authorization"_qs);
    // indexOf() gives -1 for a missing name. With this one at 0 or above and each of the others
    // required to be greater, all three must be present.
    QVERIFY(authorization >= 0);
    QVERIFY(authorization < names.indexOf(u"content-type"_qs));
    QVERIFY(names.indexOf(u"content-type"_qs) < names.indexOf(u"accept"_qs));

    const QJsonObject counts = f().client->get(f().control(u"requests"_qs)).json();
    // Exact equality also shows that the control requests made so far are not in the log.
    QCOMPARE(counts[u"counts"_qs].toObject(), (QJsonObject{{u"auth/login"_qs, 2}}));
    QCOMPARE(f().client->post(f().control(u"requests/reset"_qs), {}).status, 200);
    QCOMPARE(f().simulator.requestCount(u"auth/login"_qs), 0);
}

// The fault rows each break one rule: an unknown kind, a delay without its length, no route, a
// count of zero.
void TestSimAuth::controlRefusesBadInput_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown fault kind")
        << u"fault"_qs << QByteArray(R"({"route":"me/home","kind":"explode"})") << 400;
    QTest::newRow("delay without ms")
        << u"fault"_qs << QByteArray(R"({"route":"me/home","kind":"delay"})") << 400;
    QTest::newRow("fault without route") << u"fault"_qs << QByteArray(R"({"kind":"cut"})") << 400;
    QTest::newRow("zero times") << u"fault"_qs
                                << QByteArray(R"({"route":"me/home","kind":"cut","times":0})")
                                << 400;
    QTest::newRow("negative lifetime")
        << u"token-lifetime"_qs << QByteArray(R"({"seconds":-5})") << 400;
    QTest::newRow("body not an object") << u"password"_qs << QByteArray("[]") << 400;
    QTest::newRow("unknown control path") << u"explode"_qs << QByteArray("{}") << 404;
    // The path exists but does not take POST, hence 405 and not 404.
    QTest::newRow("wrong method") << u"health"_qs << QByteArray("{}") << 405;
}

void TestSimAuth::controlRefusesBadInput()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const SimReply reply = f().client->post(f().control(path), body);
    QCOMPARE(reply.status, status);
    // Control answers report with "ok", where the API uses "success".
    QCOMPARE(reply.json().value(u"ok"_qs), QJsonValue(false));
    // A refused fault must not be left behind, or it would disturb later requests to its route.
    QVERIFY(f().simulator.faults().all().isEmpty());
}

QTEST_MAIN(TestSimAuth)
#include "tst_sim_auth.moc"
