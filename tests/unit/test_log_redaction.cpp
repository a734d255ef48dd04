// Secrets are taken out of a log line in every shape they reach it, and nothing else is.
#include "core/log_redaction.h"

#include <QTest>

using namespace velmora;

class LogRedactionTest : public QObject
{
    Q_OBJECT

private slots:
    void secretsAreHidden_data();
    void secretsAreHidden();
    void ordinaryLinesAreKept_data();
    void ordinaryLinesAreKept();
};

void LogRedactionTest::secretsAreHidden_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("expected");

    const QString s = QStringLiteral("Zq9xT7kP2mW4");
    auto row = [&](const char *name, const QString &line, const QString &expected) {
        QTest::newRow(name) << QString(line).replace(u'#', s) << s << expected;
    };
    row("password, JSON", R"({"email":"a@b.ro","password":"#"})",
        R"({"email":"a@b.ro","password":"[ascuns]"})");
    row("password, JSON with blanks and escapes", R"("password" : "a\"#\\")",
        R"("password" : "[ascuns]")");
    row("password, form", "email=a%40b.ro&password=#&remember=1",
        "email=a%40b.ro&password=[ascuns]&remember=1");
    row("password, debug", "Password: #", "Password: [ascuns]");
    row("access token, JSON answer", R"({"data":{"token":"#","user":{}}})",
        R"({"data":{"token":"[ascuns]","user":{}}})");
    row("refresh token, JSON", R"({"refresh_token": "#", "device_id": "d1"})",
        R"({"refresh_token": "[ascuns]", "device_id": "d1"})");
    row("auth token, preference", "auth_token=#", "auth_token=[ascuns]");
    row("bearer header", "Authorization: Bearer #", "Authorization: Bearer [ascuns]");
    row("bearer header, JSON", R"({"Authorization":"Bearer #"})",
        R"({"Authorization":"Bearer [ascuns]"})");
    row("bare authorization", "authorization=#", "authorization=[ascuns]");
    row("bearer in a sentence", "sent Bearer # to me/calls", "sent Bearer [ascuns] to me/calls");
    row("bearer, percent-encoded", "Bearer%20#", "Bearer%20[ascuns]");
    row("signed token alone", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.#", "[ascuns]");
    row("sign-on address", "https://x.ro/sso.php?code=#", "https://x.ro/sso.php?code=[ascuns]");
    row("sign-on address, more fields", "GET /sso.php?next=%2F&code=#&t=quiz",
        "GET /sso.php?next=%2F&code=[ascuns]&t=quiz");
    row("sign-on address, encoded in another", "u=https%3A%2F%2Fx.ro%2Fsso.php%3Fcode%3D#",
        "u=https%3A%2F%2Fx.ro%2Fsso.php%3Fcode%3D[ascuns]");
    row("call secret, JSON", R"({"call_id":"12","secret":"#","session_id":"4"})",
        R"({"call_id":"12","secret":"[ascuns]","session_id":"4"})");
    row("call secret, form", "call_id=12&secret=#&status=accepted",
        "call_id=12&secret=[ascuns]&status=accepted");
    row("cookie header", "Cookie: velmora_site=#; lang=ro", "Cookie: [ascuns]");
    row("set-cookie header", "Set-Cookie: velmora_site=#; Path=/; HttpOnly",
        "Set-Cookie: [ascuns]");
    row("cookie by name", "cookie velmora_site=# added", "cookie velmora_site=[ascuns] added");
    row("cookie as Qt prints it", R"(QNetworkCookie("velmora_site=#; secure; path=/"))",
        "QNetworkCookie([ascuns])");
    row("password of an address", "https://maria:#@x.ro/a", "https://maria:[ascuns]@x.ro/a");
    row("an opened quote before a field", R"(velmora_site="mora_site=X {"token":"#"} X":e)",
        R"(velmora_site="[ascuns]"token":"[ascuns]"} X":e)");
    row("a field whose value is the next field", "sa.token: parola: #",
        "sa.token: parola: [ascuns]");
    row("a field whose value is the next field, quoted", R"(token: "password":"#")",
        R"(token: "password":"[ascuns]")");
    row("bearer before a field", "Bearer  parola: #", "Bearer  [ascuns]: [ascuns]");
    row("a field whose value is a bearer credential", "sa.token: Bearer #",
        "sa.token: Bearer [ascuns]");
    row("the scheme twice", "Authorization: Bearer Bearer #",
        "Authorization: Bearer Bearer [ascuns]");
    QTest::newRow("half of a surrogate pair before it")
        << QString(QChar(0xD83D)) + QStringLiteral(R"( {"secret":"Zq9xT7kP2mW4"})") << s
        << QStringLiteral(R"(? {"secret":"[ascuns]"})");
    row("one line, many secrets", R"(password=# Authorization: Bearer # {"secret":"#"})",
        R"(password=[ascuns] Authorization: Bearer [ascuns] {"secret":"[ascuns]"})");
}

void LogRedactionTest::secretsAreHidden()
{
    QFETCH(QString, line);
    QFETCH(QString, secret);
    QFETCH(QString, expected);
    const QString redacted = redactSecrets(line);
    QVERIFY2(!redacted.contains(secret), qPrintable(redacted));
    QCOMPARE(redacted, expected);
    // Lines read back from the log go through it again for the report.
    QCOMPARE(redactSecrets(redacted), redacted);
}

void LogRedactionTest::ordinaryLinesAreKept_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("poll") << QStringLiteral("velmora.journey: call polled");
    QTest::newRow("status code") << QStringLiteral("request failed, code: 404, status=502");
    QTest::newRow("e-mail address") << QStringLiteral("signed in as maria.popescu@velmora.test");
    QTest::newRow("page address") << QStringLiteral("https://x.ro/web/quiz.php?lang=ro&t=1");
    QTest::newRow("words that only look alike")
        << QStringLiteral("tokenizer ready; passport photo; the secretary's cookies page");
    QTest::newRow("no credential after the scheme") << QStringLiteral("Authorization:");
    QTest::newRow("empty") << QString();
    QTest::newRow("diacritics") << QStringLiteral("Ședința „Arena” a început");
}

void LogRedactionTest::ordinaryLinesAreKept()
{
    QFETCH(QString, line);
    QCOMPARE(redactSecrets(line), line);
}

QTEST_GUILESS_MAIN(LogRedactionTest)
#include "test_log_redaction.moc"
