#pragma once

#include "sim/platform_simulator.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <memory>

// What a client saw of one exchange with the simulator.
struct SimReply
{
    bool finished = false;
    int status = 0; // 0 when no answer arrived
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
    QList<QSslError> sslErrors;
    qint64 elapsedMs = 0;

    QJsonObject json() const; // empty unless the body is a JSON object
};

// Real HTTPS over loopback, trusting only the authority it is given (none: the system's).
class SimClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit SimClient(const QSslCertificate &authority = QSslCertificate());

    SimReply get(const QUrl &url, const Headers &headers = {});
    SimReply post(const QUrl &url, const QByteArray &body, const Headers &headers = {});
    // The JSON interface as the desktop client calls it: bearer token, JSON in and out.
    SimReply apiGet(const QUrl &url, const QString &token);
    SimReply apiPost(const QUrl &url, const QJsonObject &body, const QString &token = {});

private:
    QNetworkRequest request(const QUrl &url, const Headers &headers) const;
    SimReply wait(QNetworkReply *reply);

    QNetworkAccessManager m_manager;
    QSslConfiguration m_tls;
};

// A simulator on a free port with its own data folder, and a client that trusts it.
struct SimFixture
{
    SimFixture();

    QTemporaryDir dataDir;
    velmora::sim::PlatformSimulator simulator;
    std::unique_ptr<SimClient> client;

    QUrl api(const QString &route) const { return simulator.apiUrl(route); }
    QUrl control(const QString &name) const;
    // Signs in and returns data of the answer ({"token", "refresh_token", "user"}).
    QJsonObject
    signIn(const QString &email, const QString &password,
           const QString &deviceId = QStringLiteral("0123456789abcdef0123456789abcdef"));
};
