/*
 * Runs an HTTPS server on loopback and picks the handler that answers each parsed request. The
 * constructor fills the route tables, start() opens the server, and acceptConnections() wraps each
 * TLS socket in an HttpConnection whose callback leads to handle(). From there control paths go
 * straight to dispatchPage(); other requests are logged, may be taken over by a fault, and
 * otherwise pass through serve() to a connection page or to dispatch(). reset() clears the state
 * the handlers work on but leaves the server and the routes alone.
 */
#include "sim/platform_simulator.h"

#include "sim/api_routes.h"
#include "sim/certificate_authority.h"
#include "sim/http_connection.h"
#include "sim/web_routes.h"

#include <QJsonDocument>
#include <QSslServer>
#include <QTimer>
#include <QUrlQuery>

namespace velmora::sim {

// The tables are filled once per object. Neither stop() nor reset() touches them, so a route that
// a test replaces stays replaced until the test puts it back.
PlatformSimulator::PlatformSimulator(QObject *parent)
    : QObject(parent)
{
    addAuthRoutes(*this);
    addHomeRoutes(*this);
    addControlRoutes(*this);
    addCallRoutes(*this);
    addNotificationRoutes(*this);
    addStaffRoutes(*this);
    addWebRoutes(*this);
    addUpdateRoutes(*this);
}

PlatformSimulator::~PlatformSimulator()
{
    // Connections are child objects, which QObject would delete only after the log and the route
    // tables are gone, so they are cut here while the members still exist.
    stop();
}

bool PlatformSimulator::start(const QString &dataDir, quint16 port)
{
    // A second start() is a restart: the old listener has to go first, or binding the same port
    // again would fail. If a later step fails, the simulator is left stopped.
    stop();
    const ServerIdentity identity = prepareServerIdentity(dataDir);
    if (!identity.error.isEmpty()) {
        m_error = identity.error;
        return false;
    }
    m_ca = identity.authority;
    m_caPath = identity.authorityPath;
    m_caCreated = identity.authorityCreated;

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    // Clients are not asked for a certificate; dispatchApi() identifies users by bearer token
    // instead.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);

    m_server = new QSslServer(this);
    m_server->setSslConfiguration(configuration);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this,
            &PlatformSimulator::acceptConnections);
    // Loopback only: the control interface changes passwords and drops connections on request.
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        // The message is built before the delete because errorString() belongs to the server. The
        // null pointer then makes port() report 0 and lets stop() skip the server.
        m_error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                      .arg(port)
                      .arg(m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_error.clear();
    return true;
}

void PlatformSimulator::stop()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    // The listener is already gone, so no new connection is accepted during the loop, and
    // findChildren() returns its own list, which stays intact if cut() changes the children.
    for (HttpConnection *connection : findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly))
        connection->cut();
}

quint16 PlatformSimulator::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl PlatformSimulator::baseUrl() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port()));
}

QUrl PlatformSimulator::apiUrl(const QString &route) const
{
    QUrl url = baseUrl();
    url.setPath(kApiPath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("route"), route);
    url.setQuery(query);
    return url;
}

void PlatformSimulator::addApiRoute(const QString &route, ApiRoute definition)
{
    m_apiRoutes.insert(route, std::move(definition));
}

void PlatformSimulator::addPage(const QString &path, PageRoute definition)
{
    m_pages.insert(path, std::move(definition));
}

void PlatformSimulator::addConnectionPage(const QString &path, ConnectionRoute definition)
{
    m_connectionPages.insert(path, std::move(definition));
}

void PlatformSimulator::reset()
{
    m_auth.reset();
    m_faults.clear();
    m_log.clear();
    m_calls.reset();
    m_notifications.reset();
    m_largeData = {};
    m_updates.reset();
}

bool PlatformSimulator::setPassword(const QString &email, const QString &password)
{
    return m_auth.setPassword(email, password);
}

std::optional<QueuedCall> PlatformSimulator::queueCall(const QString &email,
                                                       const CallOptions &options)
{
    const Account *account = m_auth.accountByEmail(email);
    if (!account)
        return std::nullopt;
    return m_calls.queue(*account, options);
}

std::optional<RecordedRequest> PlatformSimulator::lastRequest(const QString &route) const
{
    return m_log.last(route);
}

// One entry per logout, so a device that logged out twice is listed twice.
QStringList PlatformSimulator::loggedOutDevices() const
{
    QStringList devices;
    for (const Logout &logout : m_auth.logouts())
        devices.append(logout.deviceId);
    return devices;
}

void PlatformSimulator::acceptConnections()
{
    // One signal may stand for several waiting sockets, so the queue is drained until it returns
    // null.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *tls = qobject_cast<QSslSocket *>(socket);
        if (!tls) {
            socket->deleteLater();
            continue;
        }
        // No pointer is kept: the simulator is passed as the parent, and stop() finds the
        // connections again through findChildren().
        new HttpConnection(
            tls,
            [this](HttpConnection *connection, const HttpRequest &request) {
                handle(connection, request);
            },
            this);
    }
}

bool PlatformSimulator::isApiPath(const QString &path) const
{
    return path == kApiPath || path == kApiPath.chopped(1);
}

void PlatformSimulator::handle(HttpConnection *connection, const HttpRequest &request)
{
    // Control calls are answered before the log and the faults, so a test can inspect or clear
    // both without raising the counts or being hit by a fault it set itself.
    if (request.path.startsWith(kControlPrefix)) {
        connection->respond(dispatchPage(request));
        return;
    }
    const QString route =
        isApiPath(request.path) ? request.queryValue(QStringLiteral("route")) : request.path;
    // Recording comes first, so a request that a fault then cuts or delays still counts, and a
    // slot on requestReceived already finds it in the log.
    m_log.record(route, request);
    emit requestReceived(route);
    if (const std::optional<Fault> fault = m_faults.take(route)) {
        applyFault(connection, request, *fault);
        return;
    }
    serve(connection, request);
}

void PlatformSimulator::serve(HttpConnection *connection, const HttpRequest &request)
{
    // Connection pages win over API routes and plain pages with the same path.
    const ConnectionRoute *route = connectionRoute(request.path);
    if (!route) {
        connection->respond(dispatch(request));
        return;
    }
    if (!route->methods.contains(request.method)) {
        connection->respond(
            HttpResponse::errorPage(405).withHeader("Allow", route->methods.join(", ")));
        return;
    }
    route->handler(connection, request);
}

const ConnectionRoute *PlatformSimulator::connectionRoute(const QString &path) const
{
    const auto exact = m_connectionPages.constFind(path);
    if (exact != m_connectionPages.cend())
        return &*exact;
    // Only keys ending in '/' match as prefixes: "/files/" would take "/files/a" but not "/files".
    // Such prefixes must not nest, because QHash has no fixed order and either match could come
    // first.
    for (auto it = m_connectionPages.cbegin(); it != m_connectionPages.cend(); ++it) {
        if (it.key().endsWith(u'/') && path.startsWith(it.key()))
            return &*it;
    }
    return nullptr;
}

// Only Delay and Truncated run the route's handler. The other kinds answer or drop the connection
// without it, so the request has no effect beyond its log entry.
void PlatformSimulator::applyFault(HttpConnection *connection, const HttpRequest &request,
                                   const Fault &fault)
{
    switch (fault.kind) {
    // The request is copied into the timer's function because the reference may be gone by then.
    // Calling serve() rather than handle() keeps the late request from being logged twice or
    // drawing another fault.
    case Fault::Kind::Delay:
        // The connection is the timer's context: a client that gives up takes the answer with it.
        QTimer::singleShot(fault.delayMs, connection,
                           [this, connection, request] { serve(connection, request); });
        return;
    case Fault::Kind::Status:
        connection->respond(HttpResponse::errorPage(fault.status));
        return;
    case Fault::Kind::InvalidUtf8:
        // Well-formed JSON apart from the bytes 0xC3 0x28 and 0xFF, which no UTF-8 text holds.
        connection->respond(
            HttpResponse::raw(200, "application/json",
                              "{\"success\":true,\"message\":\"Gata \xC3\x28\xFF\",\"data\":{}}"));
        return;
    case Fault::Kind::JsonArray:
        connection->respond(HttpResponse::raw(200, "application/json",
                                              "[{\"success\":true,\"message\":\"\",\"data\":{}}]"));
        return;
    case Fault::Kind::Cut:
        connection->cut();
        return;
    // The handler runs in full, so its effects stay although the client gets a broken answer.
    // dispatch() does not look at connection pages; a path known only there yields a truncated 404
    // page.
    case Fault::Kind::Truncated:
        connection->respondTruncated(dispatch(request));
        return;
    case Fault::Kind::Reset:
        connection->reset();
        return;
    }
}

HttpResponse PlatformSimulator::dispatch(const HttpRequest &request)
{
    return isApiPath(request.path) ? dispatchApi(request) : dispatchPage(request);
}

// Checks run in a fixed order: route, method, body, token. A malformed body is therefore refused
// with 400 even when the token is bad as well.
HttpResponse PlatformSimulator::dispatchApi(const HttpRequest &request)
{
    const auto found = m_apiRoutes.constFind(request.queryValue(QStringLiteral("route")));
    if (found == m_apiRoutes.cend())
        return refusal(QStringLiteral("Rută necunoscută."), 404);
    const ApiRoute &route = *found;
    if (!route.methods.contains(request.method))
        return refusal(QStringLiteral("Metodă nepermisă."), 405)
            .withHeader("Allow", route.methods.join(", "));

    QJsonObject body;
    // A body of nothing but whitespace counts as no body and leaves the object empty; valid JSON
    // that is not an object, such as an array, is refused.
    if (!request.body.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return refusal(QStringLiteral("Cerere invalidă."), 400);
        body = document.object();
    }

    const QString token = bearerToken(request);
    const Account *account = nullptr;
    // Handlers of protected routes use the account without a null check, so a valid token that
    // yields no account must be refused too.
    if (route.needsToken &&
        (m_auth.check(token, &account) != AuthState::TokenStatus::Valid || !account))
        return unauthorized();
    // ApiCall refers to the request and to the local body, so a handler must not keep it after
    // returning.
    return route.handler(ApiCall{request, body, account, token});
}

HttpResponse PlatformSimulator::dispatchPage(const HttpRequest &request)
{
    // Control pages share the table with ordinary pages; the prefix only decides whether errors
    // are sent as JSON or as an error page.
    const bool control = request.path.startsWith(kControlPrefix);
    const auto found = m_pages.constFind(request.path);
    if (found == m_pages.cend()) {
        return control ? HttpResponse::json(QJsonObject{{QStringLiteral("ok"), false},
                                                        {QStringLiteral("error"),
                                                         QStringLiteral("unknown control path")}},
                                            404)
                       : HttpResponse::errorPage(404);
    }
    if (!found->methods.contains(request.method)) {
        HttpResponse response =
            control ? HttpResponse::json(QJsonObject{{QStringLiteral("ok"), false},
                                                     {QStringLiteral("error"),
                                                      QStringLiteral("method not allowed")}},
                                         405)
                    : HttpResponse::errorPage(405);
        return response.withHeader("Allow", found->methods.join(", "));
    }
    return found->handler(request);
}

} // namespace velmora::sim
