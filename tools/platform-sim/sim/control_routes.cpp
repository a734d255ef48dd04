/*
 * Registers the JSON endpoints that read and change the simulator's state: token lifetime,
 * passwords, faults, request counts, logouts and the large data set. addControl wraps each handler
 * so that the body is parsed first and the handler receives a JSON object. Handlers check their
 * fields before they touch the simulator, so a rejected request changes nothing. They answer
 * through controlOk and controlError, or with plain JSON where data is listed.
 */
#include "sim/api_routes.h"
#include "sim/platform_simulator.h"

#include <QJsonArray>
#include <QJsonDocument>

// The control interface: JSON in and out, for tests and for a person driving the demo by hand.
namespace velmora::sim {
namespace {

// A blank body counts as an empty object, so GET requests and a bare POST such as "reset" need not
// send one. Malformed JSON and a top-level array like [1] give nullopt, which addControl answers
// with an error.
std::optional<QJsonObject> jsonBody(const HttpRequest &request)
{
    if (request.body.trimmed().isEmpty())
        return QJsonObject();
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Without a route in the query, the answer maps each recorded route to its count. With one, it
// gives that route's count and its last request.
HttpResponse requestLog(const PlatformSimulator &simulator, const HttpRequest &request)
{
    const QString route = request.queryValue(QStringLiteral("route"));
    if (route.isNull()) {
        QJsonObject counts;
        const QMap<QString, int> all = simulator.requests().counts();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            counts.insert(it.key(), it.value());
        return HttpResponse::json(QJsonObject{{QStringLiteral("counts"), counts}});
    }
    const std::optional<RecordedRequest> last = simulator.lastRequest(route);
    // When nothing was recorded for the route, "last" is an explicit JSON null, so the key is
    // there in both cases.
    return HttpResponse::json(QJsonObject{
        {QStringLiteral("count"), simulator.requestCount(route)},
        {QStringLiteral("last"), last ? QJsonValue(last->toJson()) : QJsonValue(QJsonValue::Null)},
    });
}

// One object carries both the route and the fault's own fields, for example {"route": "me/home",
// "kind": "delay", "ms": 500}. The fault is parsed in full before it is stored, so a bad request
// leaves an earlier fault for that route in place.
HttpResponse setFault(PlatformSimulator &simulator, const QJsonObject &body)
{
    const QJsonValue route = body.value(QStringLiteral("route"));
    if (!route.isString() || route.toString().isEmpty())
        return controlError(
            QStringLiteral("route must name a route of the JSON interface or a path"));
    QString error;
    const std::optional<Fault> fault = Fault::fromJson(body, &error);
    if (!fault)
        return controlError(error);
    simulator.setFault(route.toString(), *fault);
    return controlOk();
}

QJsonArray accountList(const PlatformSimulator &simulator)
{
    QJsonArray accounts;
    for (const Account &account : simulator.accounts()) {
        accounts.append(QJsonObject{{QStringLiteral("id"), account.id},
                                    {QStringLiteral("email"), account.email},
                                    {QStringLiteral("role"), account.role},
                                    {QStringLiteral("name"), account.name},
                                    {QStringLiteral("password"), account.password}});
    }
    return accounts;
}

// Gives the same logouts in two forms and in the same order, so entry i of "device_ids" belongs to
// entry i of "logouts".
QJsonObject logoutList(const PlatformSimulator &simulator)
{
    QJsonArray devices;
    QJsonArray logouts;
    for (const Logout &logout : simulator.auth().logouts()) {
        devices.append(logout.deviceId);
        logouts.append(QJsonObject{{QStringLiteral("device_id"), logout.deviceId},
                                   {QStringLiteral("email"), logout.email}});
    }
    return {{QStringLiteral("device_ids"), devices}, {QStringLiteral("logouts"), logouts}};
}

// A missing count is 0; no teams turns the data set off.
std::optional<LargeData> largeDataOf(const QJsonObject &body)
{
    // Returns 0 for an absent or null key and nullopt for a value that is not a whole number from
    // 0 to most.
    const auto count = [&body](const char *key, qint64 most) -> std::optional<int> {
        const QJsonValue value = body.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return 0;
        // toInteger() gives 0 for a number that is not whole, so 2.5 is compared with 0 and
        // refused. The upper limit also guarantees that the conversion to int below loses nothing.
        if (!value.isDouble() || value.toDouble() != double(value.toInteger()) ||
            value.toInteger() < 0 || value.toInteger() > most)
            return std::nullopt;
        return int(value.toInteger());
    };
    // These limits are repeated in the error text of the "large-data" route, so the two have to
    // change together.
    const std::optional<int> teams = count("teams", 10000);
    const std::optional<int> members = count("members", 100000);
    if (!teams || !members)
        return std::nullopt;
    // Members without a team have nowhere to go, so {"members": 500} gives 0 teams and 0 members.
    return LargeData{*teams, *teams > 0 ? *members : 0};
}

} // namespace

// The object is taken by value, so "ok" is added to a private copy. It replaces an "ok" that the
// caller may have put there.
HttpResponse controlOk(QJsonObject object)
{
    object.insert(QStringLiteral("ok"), true);
    return HttpResponse::json(object);
}

// The body has the same shape for each failure, so a client can test "ok" and read "error"
// whatever the HTTP status is.
HttpResponse controlError(const QString &error, int status)
{
    return HttpResponse::json(
        QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}}, status);
}

// Shortcut for a route with a single method; the overload with a list does the work.
void addControl(PlatformSimulator &simulator, const QString &name, const QByteArray &method,
                std::function<HttpResponse(const HttpRequest &, const QJsonObject &)> handler)
{
    addControl(simulator, name, QByteArrayList{method}, std::move(handler));
}

void addControl(PlatformSimulator &simulator, const QString &name, const QByteArrayList &methods,
                std::function<HttpResponse(const HttpRequest &, const QJsonObject &)> handler)
{
    // The handler is moved into the closure because it is called long after this function has
    // returned. Parsing happens here, once for all routes, so a handler does not run on a body
    // that is not an object.
    simulator.addPage(PlatformSimulator::kControlPrefix + name,
                      {methods, [handler = std::move(handler)](const HttpRequest &request) {
                           const std::optional<QJsonObject> body = jsonBody(request);
                           if (!body)
                               return controlError(
                                   QStringLiteral("the body must be a JSON object"));
                           return handler(request, *body);
                       }});
}

void addControlRoutes(PlatformSimulator &simulator)
{
    // The handlers copy this pointer and keep it after the function returns, so the simulator must
    // outlive the routes registered on it.
    PlatformSimulator *sim = &simulator;
    addControl(simulator, QStringLiteral("health"), "GET",
               [](const HttpRequest &, const QJsonObject &) { return controlOk(); });
    addControl(simulator, QStringLiteral("reset"), "POST",
               [sim](const HttpRequest &, const QJsonObject &) {
                   sim->reset();
                   return controlOk();
               });
    addControl(simulator, QStringLiteral("token-lifetime"), "POST",
               [sim](const HttpRequest &, const QJsonObject &body) {
                   const QJsonValue seconds = body.value(QStringLiteral("seconds"));
                   // A missing key is not a double and is refused, unlike the counts of
                   // "large-data", which default to 0. The limit is 315360000 seconds, which fits
                   // an int. Zero is allowed.
                   if (!seconds.isDouble() || seconds.toDouble() < 0 ||
                       seconds.toDouble() != double(seconds.toInteger()) ||
                       seconds.toInteger() > 10 * 365 * 24 * 3600)
                       return controlError(
                           QStringLiteral("seconds must be a whole number of seconds, 0 or more"));
                   sim->setTokenLifetime(int(seconds.toInteger()));
                   // Answers with the value read back from the simulator, so the caller sees the
                   // lifetime now in force.
                   return controlOk({{QStringLiteral("seconds"), sim->tokenLifetime()}});
               });
    addControl(simulator, QStringLiteral("expire-tokens"), "POST",
               [sim](const HttpRequest &, const QJsonObject &) {
                   sim->expireTokens();
                   return controlOk();
               });
    addControl(simulator, QStringLiteral("password"), "POST",
               [sim](const HttpRequest &, const QJsonObject &body) {
                   const QJsonValue email = body.value(QStringLiteral("email"));
                   const QJsonValue password = body.value(QStringLiteral("password"));
                   if (!email.isString() || !password.isString())
                       return controlError(QStringLiteral("email and password must be texts"));
                   // An unknown address gets 404, which lets a test tell it from a request with
                   // missing or wrongly typed fields.
                   if (!sim->setPassword(email.toString(), password.toString()))
                       return controlError(QStringLiteral("no account with that e-mail address"),
                                           404);
                   return controlOk();
               });
    addControl(simulator, QStringLiteral("requests"), "GET",
               [sim](const HttpRequest &request, const QJsonObject &) {
                   return requestLog(*sim, request);
               });
    addControl(simulator, QStringLiteral("requests/reset"), "POST",
               [sim](const HttpRequest &, const QJsonObject &) {
                   sim->resetRequests();
                   return controlOk();
               });
    addControl(
        simulator, QStringLiteral("fault"), "POST",
        [sim](const HttpRequest &, const QJsonObject &body) { return setFault(*sim, body); });
    addControl(simulator, QStringLiteral("faults"), "GET",
               [sim](const HttpRequest &, const QJsonObject &) {
                   // The "times" shown for a fault is what is left of it, since FaultTable::take
                   // counts the stored value down. A used-up fault no longer appears.
                   QJsonObject faults;
                   for (auto it = sim->faults().all().cbegin(); it != sim->faults().all().cend();
                        ++it)
                       faults.insert(it.key(), it->toJson());
                   return HttpResponse::json(QJsonObject{{QStringLiteral("faults"), faults}});
               });
    addControl(simulator, QStringLiteral("faults/clear"), "POST",
               [sim](const HttpRequest &, const QJsonObject &) {
                   sim->clearFaults();
                   return controlOk();
               });
    addControl(simulator, QStringLiteral("logouts"), "GET",
               [sim](const HttpRequest &, const QJsonObject &) {
                   return HttpResponse::json(logoutList(*sim));
               });
    addControl(simulator, QStringLiteral("large-data"), "POST",
               [sim](const HttpRequest &, const QJsonObject &body) {
                   const std::optional<LargeData> large = largeDataOf(body);
                   if (!large)
                       return controlError(QStringLiteral(
                           "teams (0 to 10000) and members (0 to 100000) must be whole numbers"));
                   sim->setLargeData(*large);
                   // Reports the values that were stored, not the ones sent: a request with
                   // members but no teams gets 0 for both.
                   return controlOk({{QStringLiteral("teams"), large->teams},
                                     {QStringLiteral("members"), large->members}});
               });
    addControl(
        simulator, QStringLiteral("accounts"), "GET",
        [sim](const HttpRequest &, const QJsonObject &) {
            return HttpResponse::json(QJsonObject{{QStringLiteral("accounts"), accountList(*sim)}});
        });
}

} // namespace velmora::sim
