#pragma once

#include "sim/accounts.h"
#include "sim/calls.h"
#include "sim/dashboards.h"
#include "sim/faults.h"
#include "sim/http_message.h"
#include "sim/request_log.h"
#include "sim/updates.h"

#include <QByteArrayList>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <functional>

class QSslServer;

namespace velmora::sim {

class HttpConnection;

// A JSON interface call after the simulator has checked the method, the body and, for protected
// routes, the bearer token.
struct ApiCall
{
    const HttpRequest &request;
    const QJsonObject &body; // the JSON object sent; empty when nothing was sent
    const Account *account;  // the signed-in user; null on public routes
    QString accessToken;
};

struct ApiRoute
{
    QByteArrayList methods; // e.g. {"POST"}; {"GET", "POST"} when the route takes both
    bool needsToken = false;
    std::function<HttpResponse(const ApiCall &)> handler;
};

struct PageRoute
{
    QByteArrayList methods;
    std::function<HttpResponse(const HttpRequest &)> handler;
};

// A page that answers on the connection itself, whenever and in as many pieces as it likes:
// downloads, and answers that come late.
struct ConnectionRoute
{
    QByteArrayList methods;
    std::function<void(HttpConnection *, const HttpRequest &)> handler;
};

// The platform server on loopback for the demo and the tests: its JSON interface under one path
// with the route in the query, plain pages by path, and a control interface under "/_sim/".
// Everything the control interface does is also a method here, for tests that embed the server.
class PlatformSimulator : public QObject
{
    Q_OBJECT
public:
    static inline const QString kApiPath = QStringLiteral("/MOBILE APP/ZELK APP/api/v1/");
    static inline const QString kControlPrefix = QStringLiteral("/_sim/");

    explicit PlatformSimulator(QObject *parent = nullptr);
    ~PlatformSimulator() override;

    // Prepares the certificates in dataDir and listens on 127.0.0.1 (port 0: any free port).
    bool start(const QString &dataDir, quint16 port = 0);
    void stop();
    QString errorString() const { return m_error; }

    quint16 port() const;
    QUrl baseUrl() const; // https://127.0.0.1:PORT
    // The address a client uses for a route, with the path percent-encoded as clients send it.
    QUrl apiUrl(const QString &route) const;
    QString caCertificatePath() const { return m_caPath; }
    QSslCertificate caCertificate() const { return m_ca; }
    bool caCreated() const { return m_caCreated; }

    // Adding a route is one call; a later call for the same name replaces it.
    void addApiRoute(const QString &route, ApiRoute definition);
    // The route's definition, so a test that replaces it can put it back.
    std::optional<ApiRoute> apiRoute(const QString &route) const
    {
        const auto found = m_apiRoutes.constFind(route);
        return found == m_apiRoutes.cend() ? std::nullopt : std::optional<ApiRoute>(*found);
    }
    void addPage(const QString &path, PageRoute definition);
    // A path ending in '/' takes every path under it.
    void addConnectionPage(const QString &path, ConnectionRoute definition);

    AuthState &auth() { return m_auth; }
    const AuthState &auth() const { return m_auth; }

    // Control: the same operations as the control interface.
    void reset();
    void setTokenLifetime(int seconds) { m_auth.setTokenLifetime(seconds); }
    int tokenLifetime() const { return m_auth.tokenLifetime(); }
    void expireTokens() { m_auth.expireAccessTokens(); }
    bool setPassword(const QString &email, const QString &password);
    void setFault(const QString &route, const Fault &fault) { m_faults.set(route, fault); }
    void clearFaults() { m_faults.clear(); }
    const FaultTable &faults() const { return m_faults; }
    const RequestLog &requests() const { return m_log; }
    int requestCount(const QString &route) const { return m_log.count(route); }
    std::optional<RecordedRequest> lastRequest(const QString &route) const;
    void resetRequests() { m_log.clear(); }
    QStringList loggedOutDevices() const;
    const QList<Account> &accounts() const { return m_auth.accounts(); }
    // Arena calls: queue, withdraw, clear, the test call settings and everything clients posted.
    CallBoard &calls() { return m_calls; }
    const CallBoard &calls() const { return m_calls; }
    // Queues a call for the account of that e-mail address (any letter case); nothing when there
    // is no such account.
    std::optional<QueuedCall> queueCall(const QString &email, const CallOptions &options = {});
    // The demo users' notifications and what they have read.
    NotificationBoard &notifications() { return m_notifications; }
    const NotificationBoard &notifications() const { return m_notifications; }
    // The benchmark data set behind the staff dashboards; reset turns it off.
    void setLargeData(const LargeData &large) { m_largeData = large; }
    const LargeData &largeData() const { return m_largeData; }
    // The update check's answer, the installer, the download faults and what clients asked.
    UpdateBoard &updates() { return m_updates; }
    const UpdateBoard &updates() const { return m_updates; }

signals:
    // After a request of the JSON interface or a page was recorded (not for control calls).
    void requestReceived(const QString &route);

private:
    void acceptConnections();
    void handle(HttpConnection *connection, const HttpRequest &request);
    void serve(HttpConnection *connection, const HttpRequest &request);
    const ConnectionRoute *connectionRoute(const QString &path) const;
    HttpResponse dispatch(const HttpRequest &request);
    HttpResponse dispatchApi(const HttpRequest &request);
    HttpResponse dispatchPage(const HttpRequest &request);
    void applyFault(HttpConnection *connection, const HttpRequest &request, const Fault &fault);
    bool isApiPath(const QString &path) const;

    QSslServer *m_server = nullptr;
    QString m_error;
    QString m_caPath;
    QSslCertificate m_ca;
    bool m_caCreated = false;

    QHash<QString, ApiRoute> m_apiRoutes;
    QHash<QString, PageRoute> m_pages;
    QHash<QString, ConnectionRoute> m_connectionPages;
    AuthState m_auth;
    FaultTable m_faults;
    RequestLog m_log;
    CallBoard m_calls;
    NotificationBoard m_notifications;
    LargeData m_largeData;
    UpdateBoard m_updates;
};

} // namespace velmora::sim
