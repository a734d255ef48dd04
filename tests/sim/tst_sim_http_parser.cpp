/*
 * Feeds raw bytes to an incremental HTTP request parser and checks what comes out, with no socket
 * involved. Bytes go in through append(), and next() then yields one complete request, asks for
 * more, or reports an error with the status to answer. Bytes behind a complete request stay
 * buffered for the following next(), which is what makes pipelining work. An error is final for
 * that parser, so each malformed message gets a parser of its own.
 */
#include "sim/http_parser.h"

#include <QTest>

using velmora::sim::HttpRequest;
using velmora::sim::HttpRequestParser;
using velmora::sim::percentDecode;

class TestSimHttpParser : public QObject
{
    Q_OBJECT
private slots:
    void decodesPathAndQuery();
    void readsBodyArrivingInPieces();
    void servesPipelinedRequestsInOrder();
    void refusesMalformedRequests_data();
    void refusesMalformedRequests();
    void asksForContinueOnce();
    void keepAliveFollowsVersionAndHeader_data();
    void keepAliveFollowsVersionAndHeader();
};

void TestSimHttpParser::decodesPathAndQuery()
{
    HttpRequestParser parser;
    parser.append("GET /MOBILE%20APP/ZELK%20APP/api/v1/?route=auth%2Flogin&q=a+b%26c&flag&"
                  "name=%C8%98tefan HTTP/1.1\r\nHost: x\r\nX-Order: 1\r\nx-order: 2\r\n"
                  "Authorization:  Bearer \r\n\r\n");
    HttpRequest request;
    QCOMPARE(parser.next(request), HttpRequestParser::Result::Request);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QStringLiteral("/MOBILE APP/ZELK APP/api/v1/"));
    // The raw query keeps its escapes, while the path above is already decoded.
    QCOMPARE(request.rawQuery, QByteArray("route=auth%2Flogin&q=a+b%26c&flag&name=%C8%98tefan"));
    QCOMPARE(request.queryValue(QStringLiteral("route")), QStringLiteral("auth/login"));
    // Pairs are split at & before they are decoded, so the %26 in a+b%26c ends up inside the
    // value, and the plus becomes a blank: "a b&c".
    QCOMPARE(request.queryValue(QStringLiteral("q")), QStringLiteral("a b&c"));
    // A key without "=" gives an empty value that is not null; null is kept for a key that is
    // absent.
    QVERIFY(request.queryValue(QStringLiteral("flag")).isEmpty());
    QVERIFY(!request.queryValue(QStringLiteral("flag")).isNull());
    QCOMPARE(request.queryValue(QStringLiteral("name")), QStringLiteral("Ștefan"));
    QVERIFY(request.queryValue(QStringLiteral("absent")).isNull());
    // Headers keep their order and spelling; lookups ignore letter case.
    QCOMPARE(request.headers.size(), 4);
    QCOMPARE(request.headers[2].first, QByteArray("x-order"));
    // X-Order was sent twice, as 1 and then 2: a lookup returns the first.
    QCOMPARE(request.header("X-ORDER"), QByteArray("1"));
    // The record keeps a trailing blank, as sent; the meaning is read without it.
    QCOMPARE(request.headers[3].second, QByteArray("Bearer "));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer"));

    // With false as second argument a plus stays a plus, as paths need. An escape with non-hex
    // digits or cut short gives nullopt instead of being passed through.
    QCOMPARE(percentDecode("a+b", false), QByteArray("a+b"));
    QCOMPARE(percentDecode("%zz", false), std::nullopt);
    QCOMPARE(percentDecode("ab%4", false), std::nullopt);
}

void TestSimHttpParser::readsBodyArrivingInPieces()
{
    HttpRequestParser parser;
    HttpRequest request;
    // Content-Length counts bytes, not characters: the body has 10 characters, but ă and î take
    // two bytes each in UTF-8, which makes 12.
    const QByteArray message = "POST /p HTTP/1.1\r\nContent-Length: 12\r\n\r\n{\"a\":\"ăî\"}";
    // One byte at a time splits the line ends, the blank line and both two-byte letters. The loop
    // stops before the last byte, so every step must still ask for more.
    for (qsizetype i = 0; i + 1 < message.size(); ++i) {
        parser.append(message.mid(i, 1));
        QCOMPARE(parser.next(request), HttpRequestParser::Result::NeedMore);
    }
    parser.append(message.right(1));
    QCOMPARE(parser.next(request), HttpRequestParser::Result::Request);
    QCOMPARE(request.body, QByteArray("{\"a\":\"ăî\"}"));
    QCOMPARE(parser.bufferedBytes(), 0);
}

void TestSimHttpParser::servesPipelinedRequestsInOrder()
{
    HttpRequestParser parser;
    // The second request starts right after "abc", so the parser has to stop at exactly 3 body
    // bytes. The third is cut within its request line and stays incomplete.
    parser.append(
        "POST /one HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /two HTTP/1.1\r\n\r\nGET /thr");
    HttpRequest first;
    HttpRequest second;
    HttpRequest third;
    QCOMPARE(parser.next(first), HttpRequestParser::Result::Request);
    QCOMPARE(parser.next(second), HttpRequestParser::Result::Request);
    QCOMPARE(parser.next(third), HttpRequestParser::Result::NeedMore);
    QCOMPARE(first.path, QStringLiteral("/one"));
    QCOMPARE(first.body, QByteArray("abc"));
    QCOMPARE(second.path, QStringLiteral("/two"));
    // No Content-Length means no body: the bytes that follow belong to the next request.
    QVERIFY(second.body.isEmpty());
}

void TestSimHttpParser::refusesMalformedRequests_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("status");

    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
    // The line is well formed but names a version that isn't served, hence 505 where a missing
    // version gives 400.
    QTest::newRow("HTTP/2 preface") << QByteArray("PRI * HTTP/2.0\r\n\r\n") << 505;
    QTest::newRow("absolute form") << QByteArray("GET http://x/ HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("bad escape in path") << QByteArray("GET /a%2 HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("bad escape in query") << QByteArray("GET /?a=%G1 HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost x\r\n\r\n") << 400;
    QTest::newRow("space in header name")
        << QByteArray("GET / HTTP/1.1\r\nHo st: x\r\n\r\n") << 400;
    QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n") << 400;
    QTest::newRow("negative length")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
    QTest::newRow("conflicting lengths")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n") << 400;
    QTest::newRow("chunked body") << QByteArray(
                                         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                  << 501;
    // No body byte is sent: the announced length of 1025 is enough to refuse, one above the limit
    // of 1024.
    QTest::newRow("body too large")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1025\r\n\r\n") << 413;
    // The head never ends, so the parser must refuse once it has passed 512 bytes instead of
    // waiting for the blank line.
    QTest::newRow("head too large without end")
        << QByteArray("GET / HTTP/1.1\r\nA: " + QByteArray(600, 'x')) << 431;
    // Nine short headers come to 72 bytes of head, far below 512, so it is the limit of 8 headers
    // that refuses them.
    QTest::newRow("too many headers")
        << QByteArray("GET / HTTP/1.1\r\n" + QByteArray("A: b\r\n").repeated(9) + "\r\n") << 431;
}

void TestSimHttpParser::refusesMalformedRequests()
{
    QFETCH(QByteArray, message);
    QFETCH(int, status);
    // Small limits keep the rows short: 512 bytes of head, 8 headers and 1024 bytes of body.
    HttpRequestParser parser({512, 8, 1024});
    parser.append(message);
    HttpRequest request;
    QCOMPARE(parser.next(request), HttpRequestParser::Result::Error);
    QCOMPARE(parser.errorStatus(), status);
    // A refused stream stays refused: the connection is closed after the error answer.
    parser.append("GET / HTTP/1.1\r\n\r\n");
    QCOMPARE(parser.next(request), HttpRequestParser::Result::Error);
}

void TestSimHttpParser::asksForContinueOnce()
{
    HttpRequestParser parser;
    HttpRequest request;
    parser.append("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    QCOMPARE(parser.next(request), HttpRequestParser::Result::NeedMore);
    // The wish for "100 Continue" is there once the head is complete and the body still missing.
    // Taking it clears it, so a caller that asks after each read sends one interim answer.
    QVERIFY(parser.takeContinueRequest());
    QVERIFY(!parser.takeContinueRequest());
    parser.append("ok");
    QCOMPARE(parser.next(request), HttpRequestParser::Result::Request);
    QCOMPARE(request.body, QByteArray("ok"));
}

void TestSimHttpParser::keepAliveFollowsVersionAndHeader_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("keepAlive");
    // HTTP/1.1 stays open unless told to close and 1.0 closes unless told to stay. The values
    // "Close" and "Keep-Alive" also show that letter case doesn't matter.
    QTest::newRow("1.1 default") << QByteArray("GET / HTTP/1.1\r\n\r\n") << true;
    QTest::newRow("1.1 close") << QByteArray("GET / HTTP/1.1\r\nConnection: Close\r\n\r\n")
                               << false;
    QTest::newRow("1.0 default") << QByteArray("GET / HTTP/1.0\r\n\r\n") << false;
    QTest::newRow("1.0 keep-alive")
        << QByteArray("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n") << true;
}

void TestSimHttpParser::keepAliveFollowsVersionAndHeader()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, keepAlive);
    HttpRequestParser parser;
    parser.append(head);
    HttpRequest request;
    QCOMPARE(parser.next(request), HttpRequestParser::Result::Request);
    QCOMPARE(request.keepAlive(), keepAlive);
}

QTEST_APPLESS_MAIN(TestSimHttpParser)
#include "tst_sim_http_parser.moc"
