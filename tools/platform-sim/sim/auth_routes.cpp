/*
 * Answers the login, refresh and logout calls and builds the JSON envelope that wraps their
 * replies. Each handler reads its fields from the call's body, leaves the decision to AuthState
 * and turns the result into success or refusal. The tokens and their sessions live in AuthState,
 * so the handlers keep no state between calls.
 */
#include "sim/api_routes.h"
#include "sim/platform_simulator.h"

#include <QJsonDocument>

namespace velmora::sim {
namespace {

// Sends JSON null where there is no text, so a client need not treat an empty string as a missing
// picture.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject userJson(const Account &account)
{
    return {
        {QStringLiteral("id"), account.id},
        {QStringLiteral("name"), account.name},
        {QStringLiteral("role"), account.role},
        {QStringLiteral("email"), account.email},
        {QStringLiteral("avatar_url"), textOrNull(account.avatarUrl)},
    };
}

// Missing, non-text or empty fields give 400, and credentials that do not match give 401. An
// e-mail of nothing but spaces counts as empty, while a password of spaces is passed on to the
// check.
HttpResponse login(AuthState &auth, const ApiCall &call)
{
    const QJsonValue email = call.body.value(QStringLiteral("email"));
    const QJsonValue password = call.body.value(QStringLiteral("password"));
    if (!email.isString() || !password.isString() || email.toString().trimmed().isEmpty() ||
        password.toString().isEmpty())
        return refusal(QStringLiteral("Introdu e-mailul și parola."), 400);

    const Account *account = auth.checkPassword(email.toString(), password.toString());
    if (!account)
        return refusal(QStringLiteral("E-mail sau parolă greșită."), 401);
    const TokenPair tokens = auth.signIn(account->id);
    return success(QJsonObject{
        {QStringLiteral("token"), tokens.accessToken},
        {QStringLiteral("refresh_token"), tokens.refreshToken},
        {QStringLiteral("user"), userJson(*account)},
    });
}

// A missing or non-text refresh_token becomes an empty string, which AuthState refuses, so it ends
// in the same 401 as a used one. On success the client must store both new tokens, as the one it
// sent no longer works.
HttpResponse refresh(AuthState &auth, const ApiCall &call)
{
    const std::optional<TokenPair> tokens =
        auth.refresh(call.body.value(QStringLiteral("refresh_token")).toString());
    if (!tokens)
        return refusal(QStringLiteral("Sesiune expirată. Autentifică-te din nou."), 401);
    return success(QJsonObject{
        {QStringLiteral("token"), tokens->accessToken},
        {QStringLiteral("refresh_token"), tokens->refreshToken},
    });
}

HttpResponse logout(AuthState &auth, const ApiCall &call)
{
    // An expired token still names its session: signing out ends it instead of leaving the
    // refresh token usable.
    if (!auth.signOut(call.accessToken, call.body.value(QStringLiteral("device_id")).toString()))
        return unauthorized();
    return success(QJsonObject(), QStringLiteral("Te-ai deconectat."));
}

} // namespace

HttpResponse success(const QJsonValue &data, const QString &message)
{
    return HttpResponse::json(QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("message"), message},
        {QStringLiteral("data"), data},
    });
}

// The status defaults to 200, so a refusal can arrive as a normal HTTP answer and clients have to
// look at "success". "data" is present but null, which keeps the envelope's shape the same.
HttpResponse refusal(const QString &message, int status)
{
    return HttpResponse::json(
        QJsonObject{
            {QStringLiteral("success"), false},
            {QStringLiteral("message"), message},
            {QStringLiteral("data"), QJsonValue::Null},
        },
        status);
}

HttpResponse unauthorized()
{
    return refusal(QStringLiteral("Token expirat"), 401).withHeader("WWW-Authenticate", "Bearer");
}

// The scheme is matched in any letter case over its 7 characters, space included: "bearer abc"
// gives "abc". Another scheme gives an empty string, which AuthState treats as an unknown token.
QString bearerToken(const HttpRequest &request)
{
    const QByteArray authorization = request.header("Authorization");
    if (authorization.left(7).compare("Bearer ", Qt::CaseInsensitive) != 0)
        return {};
    return QString::fromLatin1(authorization.mid(7).trimmed());
}

// The handlers hold a reference to the simulator's AuthState, not a copy, so they see every reset
// and password change. That object has to outlive the routes.
void addAuthRoutes(PlatformSimulator &simulator)
{
    AuthState &auth = simulator.auth();
    simulator.addApiRoute(
        QStringLiteral("auth/login"),
        {{"POST"}, false, [&auth](const ApiCall &call) { return login(auth, call); }});
    simulator.addApiRoute(
        QStringLiteral("auth/refresh"),
        {{"POST"}, false, [&auth](const ApiCall &call) { return refresh(auth, call); }});
    simulator.addApiRoute(
        QStringLiteral("auth/logout"),
        {{"POST"}, false, [&auth](const ApiCall &call) { return logout(auth, call); }});
}

} // namespace velmora::sim
