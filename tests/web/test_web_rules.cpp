/*
 * Table-driven checks of the web rules: most tests pair a `_data` slot that fills rows with a slot
 * of the same name that runs once per row. Target, title, navigation and script handler tests
 * build what they need locally, while the two sign-on tests share one running simulator and
 * signed-in client. Qt Test runs the slots in declaration order, and this matters here:
 * signOnErrors puts canned answers on the sign-on route, so signOnBody, which needs the
 * simulator's normal answer, comes before it.
 */
#include "core/navigation_policy.h"
#include "core/script_handlers.h"
#include "core/web_target.h"
#include "core/web_title.h"
#include "web_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace velmora;

// Lets the enum travel through a QTest data column and QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside velmora.
Q_DECLARE_METATYPE(NavigationAction)

// The rules of the web modules that need no browser: targets, titles, navigation decisions and
// the sign-on request against the simulator.
class WebRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // A failed QVERIFY here makes Qt Test skip every test function, so a simulator that does not
    // start or a refused login shows up as one failure.
    void initTestCase() { QVERIFY(m_web.start()); }
    // Qt Test calls this even after initTestCase has failed, so stop() must cope with a fixture
    // that is only partly built.
    void cleanupTestCase() { m_web.stop(); }

    void fromKey_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("verse_review")
            << std::optional(QStringLiteral("verse_review")) << int(WebTarget::verseReview);
        QTest::newRow("arena_room")
            << std::optional(QStringLiteral("arena_room")) << int(WebTarget::arenaRoom);
        QTest::newRow("dashboard")
            << std::optional(QStringLiteral("dashboard")) << int(WebTarget::dashboard);
        // Only the exact key counts: neither the enumerator's spelling nor a display title is
        // accepted. An empty string and an absent key are different inputs with the same result,
        // none.
        QTest::newRow("enum name") << std::optional(QStringLiteral("verseReview")) << -1;
        QTest::newRow("title") << std::optional(QStringLiteral("Quiz")) << -1;
        QTest::newRow("empty") << std::optional(QString()) << -1;
        QTest::newRow("absent") << std::optional<QString>() << -1;
    }
    void fromKey()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(int, expected);
        const std::optional<WebTarget> target = WebTarget::fromKey(key);
        QCOMPARE(target ? int(*target) : -1, expected);
    }

    void keysRoundTripAndTitles()
    {
        // Walking kAll covers each target listed there. If two targets shared a key, fromKey()
        // could return only one of them and the comparison for the other would fail.
        for (const WebTarget::Value value : WebTarget::kAll)
            QCOMPARE(WebTarget::fromKey(WebTarget(value).key()), std::optional(WebTarget(value)));
        // The journal has a fixed title and ignores the host passed in, here "h". The home page
        // and the dashboard show the host itself.
        QCOMPARE(WebTarget(WebTarget::journal).title(QStringLiteral("h")),
                 QStringLiteral("Jurnalul de Expediții"));
        QCOMPARE(WebTarget(WebTarget::webHome).title(QStringLiteral("platforma.velmora.ro")),
                 QStringLiteral("platforma.velmora.ro"));
        QCOMPARE(WebTarget(WebTarget::dashboard).title(QStringLiteral("platforma.velmora.ro")),
                 QStringLiteral("platforma.velmora.ro"));
    }

    void arenaTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("expected");
        // The expected texts hold em dashes, which are several bytes in UTF-8, so a Latin-1
        // conversion would garble them.
        const auto text = [](const char *value) { return std::optional(QString::fromUtf8(value)); };
        QTest::newRow("room and host")
            << QStringLiteral("Arena — Sala Vulturii — v.ro") << text("Sala Vulturii");
        QTest::newRow("hyphens, no spaces")
            << QStringLiteral("Arena-Sala 3-v.ro") << text("Sala 3");
        QTest::newRow("only the host suffix") << QStringLiteral("Lobby — v.ro  ") << text("Lobby");
        QTest::newRow("plain Arena") << QStringLiteral("Arena") << text("Arena");
        // The order of stripping shows here: with the host suffix gone first, "Arena" is left with
        // no dash after it and stays. Removing the "Arena — " prefix first would leave just
        // "v.ro".
        QTest::newRow("Arena and host") << QStringLiteral("Arena — v.ro") << text("Arena");
        // If the host went into a pattern unescaped, its dot would match the "x" and cut the title
        // down to "Sala".
        QTest::newRow("dots are literal") << QStringLiteral("Sala — vxro") << text("Sala — vxro");
        QTest::newRow("lower-case arena stays")
            << QStringLiteral("arena — Sala") << text("arena — Sala");
        // A title that is merely the page's address, with or without the scheme, counts as no
        // title.
        QTest::newRow("address") << QStringLiteral("https://v.ro/arena.php")
                                 << std::optional<QString>();
        QTest::newRow("host and path")
            << QStringLiteral("v.ro/arena.php") << std::optional<QString>();
        // When stripping leaves nothing, the result is an absent title and not an empty string, so
        // callers have one case to test for.
        QTest::newRow("nothing left") << QStringLiteral("Arena — ") << std::optional<QString>();
        QTest::newRow("blank") << QStringLiteral("   ") << std::optional<QString>();
    }
    void arenaTitle()
    {
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(cleanArenaTitle(title, QStringLiteral("v.ro")), expected);
    }

    void decide_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("secondsSinceRelogin"); // -1: never
        QTest::addColumn<NavigationAction>("expected");
        using A = NavigationAction;
        QTest::newRow("no address") << QString() << -1 << A::allow;
        QTest::newRow("about") << QStringLiteral("about:blank") << -1 << A::allow;
        QTest::newRow("data") << QStringLiteral("data:text/html,hi") << -1 << A::allow;
        QTest::newRow("blob") << QStringLiteral("blob:https://v.ro/0c1e") << -1 << A::allow;
        QTest::newRow("javascript") << QStringLiteral("javascript:void(0)") << -1 << A::allow;
        QTest::newRow("platform page") << QStringLiteral("https://v.ro/quiz.php") << -1 << A::allow;
        // decide() builds its policy with "v.ro:8443", yet rows without a port match too, so the
        // port must be ignored on both sides.
        QTest::newRow("port ignored") << QStringLiteral("https://v.ro:8443/x") << -1 << A::allow;
        QTest::newRow("subdomain") << QStringLiteral("https://arena.v.ro/room") << -1 << A::allow;
        QTest::newRow("host case") << QStringLiteral("https://V.RO/") << -1 << A::allow;
        // A subdomain needs the dot: "evilv.ro" ends in "v.ro" but not in ".v.ro". The next row
        // covers the other end, where the platform host is only the start of a foreign one.
        QTest::newRow("letters, no dot") << QStringLiteral("https://evilv.ro/") << -1 << A::handOff;
        QTest::newRow("host as prefix")
            << QStringLiteral("https://v.ro.evil.com/") << -1 << A::handOff;
        QTest::newRow("foreign") << QStringLiteral("http://example.org/") << -1 << A::handOff;
        QTest::newRow("logout") << QStringLiteral("https://v.ro/logout.php") << -1 << A::logout;
        QTest::newRow("LOGOUT") << QStringLiteral("https://v.ro/LOGOUT.PHP") << -1 << A::logout;
        // Logout counts only at the root of the site, whereas the login page below is recognised
        // at any depth, on a subdomain and with a query.
        QTest::newRow("nested logout")
            << QStringLiteral("https://v.ro/club/logout.php") << -1 << A::allow;
        QTest::newRow("login") << QStringLiteral("https://v.ro/login.php") << -1 << A::relogin;
        QTest::newRow("nested login")
            << QStringLiteral("https://a.v.ro/x/Login.php?r=1") << -1 << A::relogin;
        // A login page that returns within 60 seconds of the last relogin is shown as it is, which
        // keeps a failing sign-on from looping. The limit is inclusive: 60 allows, 61 signs on
        // again.
        QTest::newRow("login again at 60 s")
            << QStringLiteral("https://v.ro/login.php") << 60 << A::allow;
        QTest::newRow("login again at 61 s")
            << QStringLiteral("https://v.ro/login.php") << 61 << A::relogin;
        QTest::newRow("mail") << QStringLiteral("mailto:a@b.ro") << -1 << A::handOff;
        QTest::newRow("telephone") << QStringLiteral("tel:+40700") << -1 << A::handOff;
        QTest::newRow("text message") << QStringLiteral("sms:+40700") << -1 << A::handOff;
        // Mail, telephone and text message links go straight to the system; an unknown scheme
        // needs the user's consent first, and local files are refused outright.
        QTest::newRow("other scheme")
            << QStringLiteral("zoommtg://join") << -1 << A::confirmHandOff;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << -1 << A::refuse;
        QTest::newRow("FILE") << QStringLiteral("FILE:///C:/Windows") << -1 << A::refuse;
    }
    void decide()
    {
        QFETCH(QString, url);
        QFETCH(int, secondsSinceRelogin);
        QFETCH(NavigationAction, expected);
        const NavigationPolicy policy(QStringLiteral("v.ro:8443"));
        // The clock is read once and used for both times, so the gap is exactly the row's number.
        // A second reading could push the 60 second row over its limit.
        const QDateTime now = QDateTime::currentDateTime();
        std::optional<QDateTime> last;
        if (secondsSinceRelogin >= 0)
            last = now.addSecs(-secondsSinceRelogin);
        QCOMPARE(policy.decide(QUrl(url), last, now), expected);
    }

    void trustedOrigin()
    {
        const NavigationPolicy policy(QStringLiteral("v.ro"));
        QVERIFY(policy.isTrustedOrigin(QUrl(QStringLiteral("https://v.ro"))));
        // Naming port 443 explicitly changes nothing for a subdomain. The scheme does count: the
        // same host over plain http is not trusted.
        QVERIFY(policy.isTrustedOrigin(QUrl(QStringLiteral("https://cam.v.ro:443"))));
        QVERIFY(!policy.isTrustedOrigin(QUrl(QStringLiteral("http://v.ro"))));
        QVERIFY(!policy.isTrustedOrigin(QUrl(QStringLiteral("https://evilv.ro"))));
    }

    void signOnBody_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<std::optional<qint64>>("id");
        QTest::addColumn<QByteArray>("body");
        // The body is compared byte for byte, so key order and the lack of spaces matter.
        // QJsonObject keeps its keys sorted and would write "id" before "target". Without an id
        // the key is left out, not sent as null.
        QTest::newRow("with id") << int(WebTarget::arenaRoom) << std::optional<qint64>(42)
                                 << QByteArray("{\"target\":\"arena_room\",\"id\":42}");
        QTest::newRow("without id") << int(WebTarget::verseReview) << std::optional<qint64>()
                                    << QByteArray("{\"target\":\"verse_review\"}");
    }
    void signOnBody()
    {
        QFETCH(int, target);
        QFETCH(std::optional<qint64>, id);
        QFETCH(QByteArray, body);
        // waitFor() runs an event loop until the coroutine ends, so network replies are still
        // handled while the test waits.
        const SsoResult result =
            QCoro::waitFor(m_web.sso->link(WebTarget(WebTarget::Value(target)), id));
        QVERIFY(!result.error);
        QVERIFY(result.url && result.url->contains(QLatin1String("/sso.php?code=")));
        QCOMPARE(m_web.sim.lastRequest(QLatin1String(WebSso::kRoute))->body, body);
    }

    void signOnErrors_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        const QString fallback = QStringLiteral("Pagina nu poate fi deschisă acum.");
        // A reply that claims success but carries no usable url is still an error. Its message is
        // shown if there is one, otherwise the fallback text.
        QTest::newRow("no url") << QByteArray("{\"success\":true,\"message\":\"Fără\",\"data\":{}}")
                                << QStringLiteral("Fără");
        QTest::newRow("url not text")
            << QByteArray("{\"success\":true,\"data\":{\"url\":5}}") << fallback;
        QTest::newRow("data not object")
            << QByteArray("{\"success\":true,\"data\":\"https://x\"}") << fallback;
        QTest::newRow("refused") << QByteArray("{\"success\":false,\"message\":\"Nu ai acces.\"}")
                                 << QStringLiteral("Nu ai acces.");
        QTest::newRow("number message")
            << QByteArray("{\"success\":false,\"message\":7}") << QStringLiteral("7");
    }
    void signOnErrors()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        sim::PlatformSimulator &sim = m_web.sim;
        // The lambda copies the answer because the simulator calls it later, from the request.
        // Each row registers the route again, and the newest answer has to win.
        sim.addApiRoute(QLatin1String(WebSso::kRoute),
                        {{"POST"}, true, [answer](const sim::ApiCall &) {
                             // The status is 200 even for refusals, so link() must find the
                             // failure in the body.
                             return sim::HttpResponse::raw(200, "application/json", answer);
                         }});
        const SsoResult result = QCoro::waitFor(m_web.sso->link(WebTarget::quiz, std::nullopt));
        QCOMPARE(result.url, std::optional<QString>());
        QCOMPARE(result.error, std::optional(error));
    }

    void handlersAnswerOnlyTrustedPages()
    {
        bool trusted = false;
        int calls = 0;
        // The check captures the flag by reference and is asked on each call, so flipping
        // `trusted` below takes effect without a new ScriptHandlers.
        ScriptHandlers handlers([&] { return trusted; });
        handlers.registerHandler(QStringLiteral("echo"),
                                 [&calls](QJsonValue argument) -> QCoro::Task<QJsonValue> {
                                     ++calls;
                                     co_return argument;
                                 });
        QSignalSpy answers(&handlers, &ScriptHandlers::answered);
        handlers.call(1, QStringLiteral("echo"), QStringLiteral("{\"a\":[1,2]}"));
        // Nothing waits before these checks, so a refusal has to be answered before call()
        // returns, and the handler must not have run.
        QCOMPARE(calls, 0);
        QVERIFY(answers.at(0).at(1).toString().startsWith(QLatin1String("{\"error\":")));

        trusted = true;
        handlers.call(2, QStringLiteral("echo"), QStringLiteral("{\"a\":[1,2]}"));
        handlers.call(3, QStringLiteral("nobody"), QStringLiteral("null"));
        // Handlers are coroutines and may answer later, hence the wait. The checks below also
        // expect the answers in call order: 2, then 3.
        QTRY_COMPARE(answers.size(), 3);
        QCOMPARE(calls, 1);
        QCOMPARE(answers.at(1), (QList<QVariant>{2, QStringLiteral("{\"a\":[1,2]}")}));
        QCOMPARE(answers.at(2).at(0), QVariant(3));
        // An unregistered name still gets an error answer, so the page is not left waiting for a
        // reply.
        QVERIFY(answers.at(2).at(1).toString().startsWith(QLatin1String("{\"error\":")));
    }

private:
    // One fixture serves the whole class, so whatever a test changes in it stays for the tests
    // after it.
    test::WebFixture m_web;
};

QTEST_MAIN(WebRulesTest)
#include "test_web_rules.moc"
