#pragma once

#include "sim/http_message.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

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

// The "me/home" dashboard of a demo user; times in it are relative to now.
QJsonObject homePayload(const Account &account, const QDateTime &now);

} // namespace velmora::sim
