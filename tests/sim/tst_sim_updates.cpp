/*
 * Exercises the simulator's update check and installer download, along with the control routes
 * that shape them. A test usually posts a configuration or fault, makes the request a real updater
 * would make, and compares the reply with the board's installer and with the log of checks and
 * downloads. Plain requests go through the fixture's client; downloads use a second network
 * manager, so they can be left open while other requests run. Each run gets a fresh simulator, and
 * the order of requests within a test matters because faults are used up one by one.
 */
#include "sim_client.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// An upper bound for waits that normally end much sooner; it runs out when something hangs.
constexpr int kWaitMs = 20000;
const QString kCheckQuery =
    QStringLiteral("/check-update.php?app=velmora&current=20008&platform=windows");

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Lower-case hex, the same form the simulator announces, so the two can be compared as they are.
QByteArray sha256Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A download as the client sees it: the head, the body bytes that arrived and how it ended.
struct Fetched
{
    bool finished = false;
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // The value of that header (any letter case); null when it was not sent.
    QByteArray header(QByteArrayView name) const
    {
        // The first match wins if a header was sent twice.
        for (const auto &[headerName, value] : headers) {
            if (headerName.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};
} // namespace

class TestSimUpdates : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void checkAnswersAsConfigured_data();
    void checkAnswersAsConfigured();
    void checkRecordsEachQuery();
    void lateCheckHoldsOnlyItsOwnAnswer();
    void announcedInstallerDownloadsWholeAndMatchesItsDigest();
    void rangesAndIfRange_data();
    void rangesAndIfRange();
    void faultsShapeTheNextDownload_data();
    void faultsShapeTheNextDownload();
    void countedFaultsWaitTheirTurnAndWearOff();
    void stallHoldsTheDownloadWhileOtherRoutesAnswer();
    void changedFileGivesNewValidatorsAndDigest();
    void resetRestoresTheDefaults();
    void controlRefusesBadInput_data();
    void controlRefusesBadInput();

private:
    SimFixture &f() { return *m_fixture; }
    velmora::sim::UpdateBoard &board() { return f().simulator.updates(); }
    // Asks the board on each call, so a comparison made after the installer was replaced uses the
    // new bytes.
    const QByteArray &content() { return board().installer().content; }

    SimReply control(const QString &name, const QJsonObject &body)
    {
        return f().client->post(f().control(name), compact(body));
    }
    QJsonObject state() { return f().client->get(f().control(u"update"_qs)).json(); }
    // Downloads are logged in the order they arrive, so the last record belongs to the latest
    // request.
    QJsonObject lastDownload() { return state()[u"downloads"_qs].toArray().last().toObject(); }
    // Joins text instead of setting URL parts, so escapes such as %2B reach the server as written
    // in the test.
    QUrl at(const QString &pathAndQuery)
    {
        return QUrl(f().simulator.baseUrl().toString() + pathAndQuery);
    }
    QUrl installerUrl() { return at(board().installer().path()); }

    QNetworkReply *startDownload(const QUrl &url, const SimClient::Headers &headers = {});
    Fetched finish(QNetworkReply *reply);
    Fetched download(const SimClient::Headers &headers = {})
    {
        return finish(startDownload(installerUrl(), headers));
    }

    std::unique_ptr<SimFixture> m_fixture;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

void TestSimUpdates::init()
{
    m_fixture = std::make_unique<SimFixture>();
    m_manager = std::make_unique<QNetworkAccessManager>();
    // A proxy configured on the machine must not get requests meant for the loopback address.
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

void TestSimUpdates::cleanup()
{
    // The manager goes first: it owns its replies, so a download still open is dropped while the
    // simulator exists.
    m_manager.reset();
    m_fixture.reset();
}

// Returns at once with the reply still running. The caller passes it to finish(), or aborts it and
// calls deleteLater() itself, as the tests with held answers do.
QNetworkReply *TestSimUpdates::startDownload(const QUrl &url, const SimClient::Headers &headers)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Trust is set per request and holds this simulator's authority alone, as each fixture has a
    // certificate of its own to present.
    tls.setCaCertificates({f().simulator.caCertificate()});
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return m_manager->get(request);
}

// Waits for the end of the reply and copies out all that the tests look at, then hands the reply
// to deleteLater(). After a timeout finished is false and the other fields hold what had arrived
// so far.
Fetched TestSimUpdates::finish(QNetworkReply *reply)
{
    Fetched fetched;
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that ended before this call won't signal again, so its state is checked before
    // waiting.
    fetched.finished = reply->isFinished() || finished.wait(kWaitMs);
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.error = reply->error();
    // After a broken transfer this still returns the bytes that came through, which the cut tests
    // count.
    fetched.body = reply->readAll();
    fetched.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return fetched;
}

void TestSimUpdates::checkAnswersAsConfigured_data()
{
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    const QByteArray none = R"({"ok":true,"update_available":false})";
    QTest::newRow("default") << QJsonObject() << 200 << none;
    // QJsonObject sorts its keys, so download_url comes out before ok although it was given after
    // it. The comparison is byte for byte.
    QTest::newRow("body") << QJsonObject{{u"body"_qs,
                                          QJsonObject{{u"ok"_qs, true},
                                                      {u"download_url"_qs, QJsonValue::Null}}}}
                          << 200 << QByteArray(R"({"download_url":null,"ok":true})");
    // Any JSON value may be the body: a plain string is sent with its quotes.
    QTest::newRow("body not an object")
        << QJsonObject{{u"status"_qs, 200}, {u"body"_qs, u"ok"_qs}} << 200 << QByteArray("\"ok\"");
    QTest::newRow("raw") << QJsonObject{{u"raw"_qs, u"not json {"_qs}} << 200
                         << QByteArray("not json {");
    QTest::newRow("status") << QJsonObject{{u"status"_qs, 500}} << 500 << none;
    // HTTP allows no body with 304, so the default answer is left out here, unlike in the 500 row.
    QTest::newRow("no body with 304") << QJsonObject{{u"status"_qs, 304}} << 304 << QByteArray();
}

void TestSimUpdates::checkAnswersAsConfigured()
{
    QFETCH(QJsonObject, config);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // The default row posts nothing at all, to see the answer of an untouched simulator.
    if (!config.isEmpty())
        QCOMPARE(control(u"update/check"_qs, config).status, 200);

    const SimReply reply = f().client->get(at(kCheckQuery));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body, body);
}

void TestSimUpdates::checkRecordsEachQuery()
{
    QCOMPARE(f().client->get(at(kCheckQuery)).status, 200);
    // Sends the keys in another order, leaves out platform and escapes a plus. The record must
    // show "2.0+1" as the decoded value, null for the absent key and the query text as sent.
    QCOMPARE(f().client->get(at(u"/check-update.php?current=2.0%2B1&app=velmora"_qs)).status, 200);

    const QJsonArray checks = state()[u"checks"_qs].toArray();
    QCOMPARE(checks.size(), 2);
    QCOMPARE(checks[0][u"app"_qs], u"velmora"_qs);
    QCOMPARE(checks[0][u"current"_qs], u"20008"_qs);
    QCOMPARE(checks[0][u"platform"_qs], u"windows"_qs);
    QCOMPARE(checks[1][u"current"_qs], u"2.0+1"_qs);
    QCOMPARE(checks[1][u"platform"_qs], QJsonValue(QJsonValue::Null));
    QCOMPARE(checks[1][u"query"_qs], u"current=2.0%2B1&app=velmora"_qs);
}

void TestSimUpdates::lateCheckHoldsOnlyItsOwnAnswer()
{
    // Ten minutes is far longer than the test runs, so the answer can't arrive by chance.
    QCOMPARE(
        control(u"update/check"_qs, {{u"installer"_qs, true}, {u"delay_ms"_qs, 600000}}).status,
        200);
    QNetworkReply *late = startDownload(at(kCheckQuery));
    // A check is logged on arrival, before its answer is due. Waiting for the record makes sure
    // the request was taken under the long delay before the configuration changes.
    QTRY_COMPARE(board().checks().size(), 1);
    // An answer here shows that the held check doesn't block the server.
    QCOMPARE(f().client->get(f().control(u"health"_qs)).status, 200);
    QVERIFY(!late->isFinished());
    late->abort();
    late->deleteLater();

    // A new configuration replaces the old one whole: installer isn't named again, so the answer
    // is back to no update.
    QCOMPARE(control(u"update/check"_qs, {{u"status"_qs, 200}, {u"delay_ms"_qs, 1}}).status, 200);
    QCOMPARE(f().client->get(at(kCheckQuery)).json()[u"update_available"_qs], QJsonValue(false));
}

void TestSimUpdates::announcedInstallerDownloadsWholeAndMatchesItsDigest()
{
    // An odd size: the last bytes of the content come from a part of a generated word.
    const QJsonObject installer{
        {u"size"_qs, 100003}, {u"seed"_qs, 7}, {u"name"_qs, u"velmora-setup 2.1.0.exe"_qs}};
    QCOMPARE(control(u"update/installer"_qs, installer).status, 200);
    QCOMPARE(control(u"update/check"_qs, {{u"installer"_qs, true},
                                          {u"version"_qs, u"2.1.0"_qs},
                                          {u"force"_qs, true},
                                          {u"changelog"_qs, u"**Nou**"_qs}})
                 .status,
             200);

    const QJsonObject answer = f().client->get(at(kCheckQuery)).json();
    QCOMPARE(answer[u"ok"_qs], QJsonValue(true));
    QCOMPARE(answer[u"update_available"_qs], QJsonValue(true));
    QCOMPARE(answer[u"is_force"_qs], QJsonValue(true));
    QCOMPARE(answer[u"latest_version_name"_qs], u"2.1.0"_qs);
    QCOMPARE(answer[u"changelog"_qs], u"**Nou**"_qs);
    QCOMPARE(answer[u"file_size"_qs].toInteger(), 100003);
    // The blank in the file name has to be escaped in the link, or it wouldn't be a valid URL.
    QCOMPARE(answer[u"download_url"_qs].toString(),
             f().simulator.baseUrl().toString() + u"/downloads/velmora-setup%202.1.0.exe"_qs);
    const QString sha256 = answer[u"sha256"_qs].toString();
    QCOMPARE(sha256.size(), 64);
    QCOMPARE(sha256, sha256.toLower());

    // Follows the link from the answer instead of installerUrl(), so the announced address itself
    // is put to the test.
    const Fetched whole = finish(startDownload(QUrl(answer[u"download_url"_qs].toString())));
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.error, QNetworkReply::NoError);
    QCOMPARE(whole.body.size(), 100003);
    QCOMPARE(QString::fromLatin1(sha256Of(whole.body)), sha256);
    QCOMPARE(whole.header("Content-Length"), "100003");
    QCOMPARE(whole.header("Accept-Ranges"), "bytes");
    // The tag must include its quotes; with a leading quote it is also a strong tag, which
    // If-Range needs.
    QVERIFY(whole.header("ETag").size() > 2 && whole.header("ETag").startsWith('"') &&
            whole.header("ETag").endsWith('"'));
    QVERIFY(whole.header("Last-Modified").endsWith(" GMT"));
    QCOMPARE(lastDownload()[u"sent"_qs].toInteger(), 100003);
    QCOMPARE(lastDownload()[u"complete"_qs], QJsonValue(true));

    // The bytes follow from size and seed alone.
    const QByteArray etag = whole.header("ETag");
    // Setting the same options again must give the same digest and tag, while seed 8 in place of 7
    // changes both.
    QCOMPARE(control(u"update/installer"_qs, installer).status, 200);
    QCOMPARE(board().installer().sha256, sha256.toLatin1());
    QCOMPARE(board().installer().etag, etag);
    QJsonObject otherSeed = installer;
    otherSeed[u"seed"_qs] = 8;
    QCOMPARE(control(u"update/installer"_qs, otherSeed).status, 200);
    QVERIFY(board().installer().sha256 != sha256.toLatin1());
    QVERIFY(board().installer().etag != etag);

    // A real file's bytes, as they were when set.
    QTemporaryDir folder;
    const QString path = folder.filePath(u"setup.exe"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("MZ a real program");
    file.close();
    QCOMPARE(control(u"update/installer"_qs, {{u"file"_qs, path}}).status, 200);
    // The file grows after it was set. Size, digest and download must still describe the first 17
    // bytes, so the simulator can't be reading from disk when it answers.
    QVERIFY(file.open(QIODevice::Append));
    file.write(" changed later");
    file.close();
    // The check was set to describe the installer, so it follows the new one without being
    // configured again.
    const QJsonObject fromFile = f().client->get(at(kCheckQuery)).json();
    QCOMPARE(fromFile[u"file_size"_qs].toInteger(), 17);
    const Fetched real = finish(startDownload(QUrl(fromFile[u"download_url"_qs].toString())));
    QCOMPARE(real.body, QByteArray("MZ a real program"));
    QCOMPARE(QString::fromLatin1(sha256Of(real.body)), fromFile[u"sha256"_qs].toString());
    // Refused are a file that doesn't exist, a relative path, a folder, and a file together with a
    // size, since a real file brings its own.
    for (const QJsonObject &refused :
         {QJsonObject{{u"file"_qs, folder.filePath(u"missing.exe"_qs)}},
          QJsonObject{{u"file"_qs, u"setup.exe"_qs}}, QJsonObject{{u"file"_qs, folder.path()}},
          QJsonObject{{u"file"_qs, path}, {u"size"_qs, 10}}}) {
        QCOMPARE(control(u"update/installer"_qs, refused).status, 400);
    }
}

void TestSimUpdates::rangesAndIfRange_data()
{
    QTest::addColumn<QString>("name"); // empty: the installer's
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArray>("ifRange"); // "ETAG", "W/ETAG" and "DATE" stand for the current
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("offset"); // where the body starts in the file

    // The file has 5000 bytes, numbered 0 to 4999. A range from 4999 gives one byte, while one
    // from 5000 starts past the end and gets 416.
    QTest::newRow("whole") << QString() << QByteArray() << QByteArray() << 200 << 0;
    QTest::newRow("rest") << QString() << QByteArray("bytes=1000-") << QByteArray() << 206 << 1000;
    QTest::newRow("last byte") << QString() << QByteArray("bytes=4999-") << QByteArray() << 206
                               << 4999;
    QTest::newRow("from the size")
        << QString() << QByteArray("bytes=5000-") << QByteArray() << 416 << 0;
    QTest::newRow("beyond") << QString() << QByteArray("bytes=9000-") << QByteArray() << 416 << 0;
    // A range in an unknown unit is ignored, not refused: the whole file comes with 200.
    QTest::newRow("other unit") << QString() << QByteArray("items=10-") << QByteArray() << 200 << 0;
    QTest::newRow("if-range tag") << QString() << QByteArray("bytes=100-") << QByteArray("ETAG")
                                  << 206 << 100;
    QTest::newRow("if-range date")
        << QString() << QByteArray("bytes=100-") << QByteArray("DATE") << 206 << 100;
    // An If-Range that doesn't match means the client's part is from another file, so it gets
    // everything from byte 0 instead of a tail that wouldn't fit.
    QTest::newRow("if-range other tag")
        << QString() << QByteArray("bytes=100-") << QByteArray("\"0123\"") << 200 << 0;
    // If-Range calls for a strong comparison, so the current tag marked as weak doesn't match.
    QTest::newRow("if-range weak tag")
        << QString() << QByteArray("bytes=100-") << QByteArray("W/ETAG") << 200 << 0;
    QTest::newRow("if-range other date") << QString() << QByteArray("bytes=100-")
                                         << QByteArray("Thu, 01 Jan 2015 00:00:00 GMT") << 200 << 0;
    QTest::newRow("other name") << u"velmora-setup 2.0.0.exe"_qs << QByteArray() << QByteArray()
                                << 404 << 0;
    // The name has to match in full; a longer name that begins with the installer's is not found.
    QTest::newRow("partial name") << u"velmora-setup 2.1.0.exe.part"_qs << QByteArray("bytes=0-")
                                  << QByteArray() << 404 << 0;
}

void TestSimUpdates::rangesAndIfRange()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, ifRange);
    QFETCH(int, status);
    QFETCH(int, offset);
    board().setInstaller({u"velmora-setup 2.1.0.exe"_qs, 5000, 2});
    const velmora::sim::Installer &installer = board().installer();
    // The real tag and date are known once the installer is set, so the rows carry placeholders.
    // "W/ETAG" turns into W/ followed by the quoted tag.
    ifRange.replace("ETAG", installer.etag).replace("DATE", installer.lastModified);

    SimClient::Headers headers;
    // Null means the header isn't sent at all; the record is later expected to show an empty text
    // for it.
    if (!range.isNull())
        headers.append({"Range", range});
    if (!ifRange.isNull())
        headers.append({"If-Range", ifRange});
    QUrl url = installerUrl();
    if (!name.isNull())
        url.setPath(u"/downloads/"_qs + name);
    const Fetched fetched = finish(startDownload(url, headers));

    QVERIFY(fetched.finished);
    QCOMPARE(fetched.status, status);
    // Refused requests are logged too, so the record is checked before the early return for 404
    // and 416.
    const QJsonObject record = lastDownload();
    QCOMPARE(record[u"status"_qs].toInt(), status);
    QCOMPARE(record[u"range"_qs].toString().toLatin1(), range);
    QCOMPARE(record[u"if_range"_qs].toString().toLatin1(), ifRange);
    // A range that can't be met is answered with the full size, from which a client can tell that
    // it already has everything.
    if (status == 416)
        QCOMPARE(fetched.header("Content-Range"), "bytes */5000");
    if (status != 200 && status != 206)
        return;
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    // For an offset of 1000 this expects the last 4000 bytes, a Content-Length of 4000 and "bytes
    // 1000-4999/5000" as Content-Range.
    QCOMPARE(fetched.body, content().mid(offset));
    QCOMPARE(fetched.header("Content-Length"), QByteArray::number(5000 - offset));
    QCOMPARE(fetched.header("ETag"), installer.etag);
    if (status == 206)
        QCOMPARE(fetched.header("Content-Range"),
                 "bytes " + QByteArray::number(offset) + "-4999/5000");
    else
        QVERIFY(fetched.header("Content-Range").isNull());
}

void TestSimUpdates::faultsShapeTheNextDownload_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("offset"); // where the body starts in the file; -1: not the file
    QTest::addColumn<int>("length"); // -1: to the end
    QTest::addColumn<QByteArrayList>("missing");

    QTest::newRow("cut") << QJsonObject{{u"kind"_qs, u"cut"_qs}, {u"bytes"_qs, 1000}}
                         << QByteArray() << 200 << 0 << 1000 << QByteArrayList();
    // The cut counts from the start of the range: 500 bytes arrive, file positions 2000 to 2499.
    QTest::newRow("cut a range") << QJsonObject{{u"kind"_qs, u"cut"_qs}, {u"bytes"_qs, 500}}
                                 << QByteArray("bytes=2000-") << 206 << 2000 << 500
                                 << QByteArrayList();
    // Without bytes the cut comes right after the head, so status 200 arrives with an empty body.
    QTest::newRow("cut before the body") << QJsonObject{{u"kind"_qs, u"cut"_qs}} << QByteArray()
                                         << 200 << 0 << 0 << QByteArrayList();
    // With ms given the stall ends by itself after 20 ms, and the download completes without an
    // error.
    QTest::newRow("stall, then the rest")
        << QJsonObject{{u"kind"_qs, u"stall"_qs}, {u"bytes"_qs, 4096}, {u"ms"_qs, 20}}
        << QByteArray() << 200 << 0 << -1 << QByteArrayList();
    // The request asks for byte 2000 onwards but gets the file from 0 with 200. A client that
    // trusted its own request and appended would spoil its file.
    QTest::newRow("ignore range") << QJsonObject{{u"kind"_qs, u"ignore-range"_qs}}
                                  << QByteArray("bytes=2000-") << 200 << 0 << -1
                                  << QByteArrayList{"Content-Range", "Accept-Ranges"};
    QTest::newRow("no validators") << QJsonObject{{u"kind"_qs, u"no-validators"_qs}} << QByteArray()
                                   << 200 << 0 << -1 << QByteArrayList{"ETag", "Last-Modified"};
    QTest::newRow("no length") << QJsonObject{{u"kind"_qs, u"no-length"_qs}}
                               << QByteArray("bytes=10-") << 206 << 10 << -1
                               << QByteArrayList{"Content-Length"};
    // An offset of -1 skips the body comparison, since an error answer doesn't carry the
    // installer.
    QTest::newRow("status 404") << QJsonObject{{u"kind"_qs, u"status"_qs}, {u"status"_qs, 404}}
                                << QByteArray("bytes=10-") << 404 << -1 << 0 << QByteArrayList();
    QTest::newRow("status 500") << QJsonObject{{u"kind"_qs, u"status"_qs}, {u"status"_qs, 500}}
                                << QByteArray() << 500 << -1 << 0 << QByteArrayList();
}

void TestSimUpdates::faultsShapeTheNextDownload()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(QByteArrayList, missing);
    QCOMPARE(control(u"update/faults"_qs, fault).status, 200);

    const Fetched fetched =
        download(range.isNull() ? SimClient::Headers() : SimClient::Headers{{"Range", range}});
    QVERIFY(fetched.finished);
    QCOMPARE(fetched.status, status);
    const bool cut = fault[u"kind"_qs] == u"cut"_qs;
    // Qt reports an error for a broken transfer and for a status of 400 or more. The other faults
    // end without one, so a client has to notice them from headers and content.
    QCOMPARE(fetched.error != QNetworkReply::NoError, cut || status >= 400);
    // mid() reads a length of -1 as "to the end", so the row's value can be passed on unchanged.
    if (offset >= 0)
        QCOMPARE(fetched.body, content().mid(offset, length));
    for (const QByteArray &name : missing)
        QVERIFY2(fetched.header(name).isNull(), name.constData());
    const QJsonObject record = lastDownload();
    QCOMPARE(record[u"faults"_qs].toArray(), QJsonArray{fault[u"kind"_qs]});
    // An error status still counts as complete, because its answer went out whole; a cut doesn't.
    QCOMPARE(record[u"complete"_qs], QJsonValue(!cut));
    // The log counts the bytes sent for this request and not the position in the file: the cut
    // range gives 500, not 2500.
    if (offset >= 0)
        QCOMPARE(record[u"sent"_qs].toInteger(), fetched.body.size());

    // One request took the fault; the next is served whole.
    const Fetched next = download();
    QCOMPARE(next.status, 200);
    QCOMPARE(next.body, content());
}

void TestSimUpdates::countedFaultsWaitTheirTurnAndWearOff()
{
    // One request passes first, then two are cut after 10 bytes, then the fault is spent. Four
    // downloads therefore give full, 10, 10 and full size.
    QCOMPARE(
        control(u"update/faults"_qs,
                {{u"kind"_qs, u"cut"_qs}, {u"bytes"_qs, 10}, {u"times"_qs, 2}, {u"after"_qs, 1}})
            .status,
        200);
    QList<qsizetype> received;
    for (int i = 0; i < 4; ++i)
        received.append(download().body.size());
    QCOMPARE(received, (QList<qsizetype>{content().size(), 10, 10, content().size()}));
    QVERIFY(board().faults().isEmpty());
}

void TestSimUpdates::stallHoldsTheDownloadWhileOtherRoutesAnswer()
{
    // No ms is given, so the stall has no end of its own and holds until the client leaves.
    QCOMPARE(control(u"update/faults"_qs, {{u"kind"_qs, u"stall"_qs}, {u"bytes"_qs, 4096}}).status,
             200);
    QNetworkReply *stalled = startDownload(installerUrl());
    // Nothing is read from the reply, so bytesAvailable() is the number of bytes that have
    // arrived. The wait also makes sure this request took the fault before the next download
    // starts.
    QTRY_COMPARE_WITH_TIMEOUT(stalled->bytesAvailable(), 4096, kWaitMs);

    QCOMPARE(f().client->get(at(kCheckQuery)).status, 200);
    // The single use of the fault went to the first download, so this one runs through.
    const Fetched other = download();
    QCOMPARE(other.body, content());
    QVERIFY(!stalled->isFinished());
    QCOMPARE(stalled->bytesAvailable(), 4096);
    // Index 0 is the stalled download, as it was requested first; by now the log holds the other
    // one too.
    const QJsonObject held = state()[u"downloads"_qs][0].toObject();
    QCOMPARE(held[u"sent"_qs].toInteger(), 4096);
    QCOMPARE(held[u"ended"_qs], QJsonValue(false));

    // The client leaving ends it.
    stalled->abort();
    stalled->deleteLater();
    // The server learns of the abort through the closed connection, some time after abort()
    // returns, hence the wait. The count must stay at 4096: nothing more is sent after the stall.
    QTRY_VERIFY_WITH_TIMEOUT(board().downloads().first().ended, kWaitMs);
    QCOMPARE(board().downloads().first().sent, 4096);
}

void TestSimUpdates::changedFileGivesNewValidatorsAndDigest()
{
    const Fetched first = download();
    const QByteArray firstSha = sha256Of(first.body);
    QCOMPARE(firstSha, board().installer().sha256);

    // The installer is swapped when the next download arrives, so the client meets the change
    // between its two requests.
    QCOMPARE(control(u"update/faults"_qs, {{u"kind"_qs, u"replace"_qs}}).status, 200);
    // A resume that still holds the old tag gets the new file whole.
    const Fetched resumed = download({{"Range", "bytes=100-"}, {"If-Range", first.header("ETag")}});
    QCOMPARE(resumed.status, 200);
    // The size stays equal, so size alone can't reveal the change; digest, tag and date have to.
    QCOMPARE(resumed.body.size(), first.body.size());
    QVERIFY(sha256Of(resumed.body) != firstSha);
    QCOMPARE(sha256Of(resumed.body), board().installer().sha256);
    QVERIFY(resumed.header("ETag") != first.header("ETag"));
    // A client that resumes by date instead of tag depends on this difference.
    QVERIFY(resumed.header("Last-Modified") != first.header("Last-Modified"));
    QCOMPARE(board().installer().options.seed, 2);

    // The check answer must announce the digest of the new file, not one kept from before the
    // swap.
    QCOMPARE(control(u"update/check"_qs, {{u"installer"_qs, true}}).status, 200);
    QCOMPARE(f().client->get(at(kCheckQuery)).json()[u"sha256"_qs].toString().toLatin1(),
             sha256Of(resumed.body));
}

void TestSimUpdates::resetRestoresTheDefaults()
{
    // Taken before anything is changed, to compare with the digest after the reset.
    const QByteArray defaultSha = board().installer().sha256;
    QCOMPARE(control(u"update/check"_qs, {{u"installer"_qs, true}}).status, 200);
    QCOMPARE(control(u"update/installer"_qs, {{u"size"_qs, 10}, {u"name"_qs, u"a.exe"_qs}}).status,
             200);
    QCOMPARE(control(u"update/faults"_qs, {{u"kind"_qs, u"no-length"_qs}}).status, 200);
    QCOMPARE(f().client->get(at(kCheckQuery)).status, 200);
    // By now the check answer and the installer differ from the defaults and both logs have an
    // entry, so the reset has something to undo in each.
    QCOMPARE(download().status, 200);

    QCOMPARE(control(u"reset"_qs, {}).status, 200);
    const QJsonObject after = state();
    QCOMPARE(after[u"checks"_qs].toArray().size(), 0);
    QCOMPARE(after[u"downloads"_qs].toArray().size(), 0);
    QCOMPARE(after[u"faults"_qs].toArray().size(), 0);
    QCOMPARE(after[u"installer"_qs][u"name"_qs], u"velmora-setup 2.1.0.exe"_qs);
    // Equal digests mean that size and seed are back as well, not just the name.
    QCOMPARE(after[u"installer"_qs][u"sha256"_qs].toString().toLatin1(), defaultSha);
    QCOMPARE(f().client->get(at(kCheckQuery)).json(),
             (QJsonObject{{u"ok"_qs, true}, {u"update_available"_qs, false}}));
}

void TestSimUpdates::controlRefusesBadInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonObject>("body");
    // The body can come from body, raw or installer; naming two of them is refused instead of
    // letting one win.
    QTest::newRow("body and raw") << u"update/check"_qs
                                  << QJsonObject{{u"body"_qs, QJsonObject()}, {u"raw"_qs, u"x"_qs}};
    QTest::newRow("raw and installer")
        << u"update/check"_qs << QJsonObject{{u"raw"_qs, u"x"_qs}, {u"installer"_qs, true}};
    QTest::newRow("status 99") << u"update/check"_qs << QJsonObject{{u"status"_qs, 99}};
    QTest::newRow("delay negative") << u"update/check"_qs << QJsonObject{{u"delay_ms"_qs, -1}};
    QTest::newRow("size negative") << u"update/installer"_qs << QJsonObject{{u"size"_qs, -1}};
    // A fraction is refused, not rounded, so a typing error in a test script shows up.
    QTest::newRow("size fraction") << u"update/installer"_qs << QJsonObject{{u"size"_qs, 1.5}};
    QTest::newRow("empty name") << u"update/installer"_qs << QJsonObject{{u"name"_qs, u""_qs}};
    // A line break has no place in a name that is used in a download address.
    QTest::newRow("name with a line break")
        << u"update/installer"_qs << QJsonObject{{u"name"_qs, u"a\nb"_qs}};
    QTest::newRow("unknown fault") << u"update/faults"_qs << QJsonObject{{u"kind"_qs, u"boom"_qs}};
    // The kind status has no default to fall back on, so the number must be given.
    QTest::newRow("status fault without status")
        << u"update/faults"_qs << QJsonObject{{u"kind"_qs, u"status"_qs}};
    // A fault that applies to no request would do nothing, so the lowest count is 1.
    QTest::newRow("times 0") << u"update/faults"_qs
                             << QJsonObject{{u"kind"_qs, u"cut"_qs}, {u"times"_qs, 0}};
}

void TestSimUpdates::controlRefusesBadInput()
{
    QFETCH(QString, name);
    QFETCH(QJsonObject, body);
    const QJsonObject before = state();
    const SimReply reply = control(name, body);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.json()[u"ok"_qs], QJsonValue(false));
    // A refused call must change nothing. The whole state is compared, so input that is half
    // applied before the refusal would show.
    QCOMPARE(state(), before);
}

// Supplies a main() with an application object, which the network classes need for their event
// loop.
QTEST_MAIN(TestSimUpdates)
#include "tst_sim_updates.moc"
