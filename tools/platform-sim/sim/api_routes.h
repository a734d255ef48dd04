#pragma once

#include "sim/http_message.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

#include <functional>

namespace velmora::sim {

class PlatformSimulator;
struct Account;

// The JSON interface answers with an envelope: "success", "message" and "data".
HttpResponse success(const QJsonValue &data, const QString &message = {});
HttpResponse refusal(const QString &message, int status = 200);
// What every protected route answers to a missing, unknown or expired access token.
HttpResponse unauthorized();
// The token of an "Authorization: Bearer <token>" header; empty when there is none.
QString bearerToken(const HttpRequest &request);

void addAuthRoutes(PlatformSimulator &simulator);
void addHomeRoutes(PlatformSimulator &simulator);
void addControlRoutes(PlatformSimulator &simulator);
void addCallRoutes(PlatformSimulator &simulator);
void addNotificationRoutes(PlatformSimulator &simulator);
void addStaffRoutes(PlatformSimulator &simulator);
void addUpdateRoutes(PlatformSimulator &simulator);

// The control interface answers JSON: {"ok":true,...} or {"ok":false,"error":...}.
HttpResponse controlOk(QJsonObject object = {});
HttpResponse controlError(const QString &error, int status = 400);
// Registers a control path under "/_sim/"; the handler gets the JSON object sent (empty when
// nothing was sent). A body that is not a JSON object is refused before the handler runs.
void addControl(PlatformSimulator &simulator, const QString &name, const QByteArray &method,
                std::function<HttpResponse(const HttpRequest &, const QJsonObject &)> handler);
// The same for a path that takes several methods; the handler tells them apart.
void addControl(PlatformSimulator &simulator, const QString &name, const QByteArrayList &methods,
                std::function<HttpResponse(const HttpRequest &, const QJsonObject &)> handler);

// The "me/home" dashboard of a demo user as the simulator's state stands; times in it are relative
// to now.
QJsonObject homePayload(const PlatformSimulator &simulator, const Account &account,
                        const QDateTime &now);

} // namespace velmora::sim
