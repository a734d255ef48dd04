/*
 * A blocking HTTP client for tests, and a fixture that connects it to a running simulator. The get
 * and post helpers build requests with shared TLS settings and pass the reply to wait(), which
 * runs the event loop until the reply finishes and copies the outcome into a SimReply. Failed
 * requests come back as data, so callers must look at finished, error and status themselves.
 */
#include "sim_client.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int kTimeoutMs = 20000;
}

// A body that is not JSON, or whose top level is not an object, gives an empty object.
QJsonObject SimReply::json() const
{
    return QJsonDocument::fromJson(body).object();
}

SimClient::SimClient(const QSslCertificate &authority)
    : m_tls(QSslConfiguration::defaultConfiguration())
{
    m_manager.setProxy(QNetworkProxy::NoProxy);
    // The given certificate replaces the default authorities instead of joining them; a null one
    // leaves the defaults in place.
    if (!authority.isNull())
        m_tls.setCaCertificates({authority});
}

QNetworkRequest SimClient::request(const QUrl &url, const Headers &headers) const
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_tls);
    request.setTransferTimeout(kTimeoutMs);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

SimReply SimClient::get(const QUrl &url, const Headers &headers)
{
    return wait(m_manager.get(request(url, headers)));
}

SimReply SimClient::post(const QUrl &url, const QByteArray &body, const Headers &headers)
{
    QNetworkRequest post = request(url, headers);
    if (!post.hasRawHeader("Content-Type"))
        post.setRawHeader("Content-Type", "application/json");
    return wait(m_manager.post(post, body));
}

SimReply SimClient::apiGet(const QUrl &url, const QString &token)
{
    return get(url, {{"Authorization", "Bearer " + token.toLatin1()},
                     {"Content-Type", "application/json"},
                     {"Accept", "application/json"}});
}

SimReply SimClient::apiPost(const QUrl &url, const QJsonObject &body, const QString &token)
{
    return post(url, QJsonDocument(body).toJson(QJsonDocument::Compact),
                {{"Authorization", "Bearer " + token.toLatin1()},
                 {"Content-Type", "application/json"},
                 {"Accept", "application/json"}});
}

SimReply SimClient::wait(QNetworkReply *reply)
{
    SimReply result;
    QElapsedTimer clock;
    clock.start();
    // Errors are noted but not ignored, so a certificate that fails the check still ends the
    // request.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&result](const QList<QSslError> &errors) { result.sslErrors = errors; });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that finished before the spy existed would never signal it, hence the first test.
    // The wait of 25000 ms outlasts the 20000 ms transfer timeout, so a stalled request ends with
    // Qt's own error first.
    result.finished = reply->isFinished() || finished.wait(kTimeoutMs + 5000);
    result.elapsedMs = clock.elapsed();
    // Without an HTTP response the attribute is invalid and the status becomes 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    reply->deleteLater();
    return result;
}

SimFixture::SimFixture()
{
    if (!simulator.start(dataDir.path()))
        qFatal("simulator did not start: %s", qPrintable(simulator.errorString()));
    client = std::make_unique<SimClient>(simulator.caCertificate());
}

QUrl SimFixture::control(const QString &name) const
{
    QUrl url = simulator.baseUrl();
    url.setPath(velmora::sim::PlatformSimulator::kControlPrefix + name);
    return url;
}

// A reply without a data object gives an empty one, so a failed sign-in shows only as missing
// keys.
QJsonObject SimFixture::signIn(const QString &email, const QString &password,
                               const QString &deviceId)
{
    const SimReply reply =
        client->apiPost(api(QStringLiteral("auth/login")),
                        {{QStringLiteral("email"), email},
                         {QStringLiteral("password"), password},
                         {QStringLiteral("device_id"), deviceId},
                         {QStringLiteral("platform"), QStringLiteral("android")}});
    return reply.json().value(QStringLiteral("data")).toObject();
}
