/*
 * Sends requests to the platform over HTTPS and turns every outcome of the exchange, a timeout
 * included, into an envelope. Requests pass through send() and exchange() to attempt(), which
 * makes one network try. On a 401, exchange() first renews the tokens, then signs in again with
 * the saved account, repeats the request once, and as a last resort sends the user to the login
 * screen. Sign-in uses the same exchange() with that recovery switched off, so the two cannot call
 * each other endlessly. The session's generation, noted before the waits, shows whether the
 * session changed meanwhile.
 */
#include "api_client.h"

#include "accounts.h"
#include "api_answer.h"
#include "session.h"
#include "wire.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>

#include <stdexcept>

namespace velmora {

namespace {

const QString kSuccess = QStringLiteral("success");
const QString kMessage = QStringLiteral("message");
const QString kOffline = QStringLiteral("offline");
const QString kData = QStringLiteral("data");

// A successful sign-in answer without the fields a session needs.
class MalformedAnswer : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A literal plus is already "%2B" when the replacement runs, so only spaces turn into "+": "a b+c"
// becomes "a+b%2Bc".
QByteArray queryComponent(const QString &text)
{
    return QUrl::toPercentEncoding(text).replace("%20", "+");
}

// Uses the same keys as a server answer, so callers read both alike. The offline key is added only
// when true.
ApiClient::Envelope failure(const QString &message, bool offline = false)
{
    ApiClient::Envelope envelope{{kSuccess, false}, {kMessage, message}};
    if (offline)
        envelope.insert(kOffline, true);
    return envelope;
}

} // namespace

ApiClient::ApiClient(QString platformHost, Session &session, Accounts &accounts, QObject *parent)
    : QObject(parent)
    , m_host(std::move(platformHost))
    , m_session(session)
    , m_accounts(accounts)
    , m_network(new QNetworkAccessManager(this))
{
    // The platform answers on one host; following redirects would send the bearer token along.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient() = default;

QUrl ApiClient::uri(const QString &route, const Params &params) const
{
    // The route is always the first pair. A parameter also named "route" replaces its value
    // instead of adding a second one, so uri("a", {{"route", "b"}, {"page", "2"}}) asks for
    // "route=b&page=2".
    Params query{{QStringLiteral("route"), route}};
    for (const auto &param : params) {
        if (param.first == QLatin1String("route"))
            query.first().second = param.second;
        else
            query.append(param);
    }
    QByteArray encoded;
    for (const auto &[name, value] : query) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += queryComponent(name) + '=' + queryComponent(value);
    }
    QUrl url(QStringLiteral("https://") + m_host + QLatin1String(kBasePath));
    // The names and values are percent-encoded already; strict mode takes the text as it stands,
    // without the corrections of the tolerant mode.
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

bool ApiClient::succeeded(const Envelope &envelope)
{
    return ApiAnswer(envelope).succeeded();
}

ApiClient::Envelope ApiClient::decode(int status, const QByteArray &body)
{
    return read(status, body).envelope;
}

// The status does not decide whether the body is used: a JSON object sent with a 400 is kept as
// the envelope, with the server's own message. Bad UTF-8, bad JSON or a top-level array gives a
// local failure envelope, and fromServer stays false.
ApiClient::Exchange ApiClient::read(int status, const QByteArray &body)
{
    Exchange result;
    result.status = status;
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a proxy, and the conversion to QString does the decoding, so hasError() is
    // meaningful only after this line.
    const QString text = decoder.decode(body);
    if (!decoder.hasError()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            result.envelope = document.object();
            result.fromServer = true;
            return result;
        }
    }
    result.envelope = failure(QStringLiteral("Răspuns invalid de la server (%1).").arg(status));
    return result;
}

QCoro::Task<QNetworkRequest> ApiClient::authorisedRequest(QUrl url)
{
    const std::optional<QString> token = co_await m_session.token();
    QNetworkRequest request(url);
    // Without a token the header is still sent, with nothing after "Bearer ". Sign-in requests go
    // through here too.
    request.setRawHeader("Authorization", "Bearer " + token.value_or(QString()).toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    co_return request;
}

QCoro::Task<ApiClient::Envelope> ApiClient::get(QString route, Params params)
{
    const QUrl url = uri(route, params);
    // A builder instead of a finished request, because exchange() may need it twice and the token
    // can change in between. The address is captured by value, as the lambda is copied into other
    // coroutines.
    const RequestBuilder build = [this, url] { return authorisedRequest(url); };
    const QByteArray verb = QByteArrayLiteral("GET");
    const QByteArray noBody;
    co_return co_await send(build, verb, noBody, true);
}

QCoro::Task<ApiClient::Envelope> ApiClient::post(QString route, OrderedJson body, bool retryAuth)
{
    const QByteArray payload = orderedObjectText(body);
    co_return co_await postJson(route, payload, retryAuth);
}

QCoro::Task<ApiClient::Envelope> ApiClient::postJson(QString route, QByteArray objectText,
                                                     bool retryAuth)
{
    const QUrl url = uri(route);
    const RequestBuilder build = [this, url] { return authorisedRequest(url); };
    const QByteArray verb = QByteArrayLiteral("POST");
    co_return co_await send(build, verb, objectText, retryAuth);
}

// One try on the network, with no recovery. Any complete HTTP answer counts as Answered, error
// statuses and unfollowed redirects included; judging the status is left to the callers.
QCoro::Task<ApiClient::Answer> ApiClient::attempt(QNetworkRequest request, QByteArray verb,
                                                  QByteArray body)
{
    // A POST reaches the wire once: what follows a lost answer is this client's own rule.
    QNetworkReply *reply =
        verb == "GET" ? m_network->get(request) : postOnce(*m_network, request, body);
    // The wait is on an object of its own, fed by the reply's end and by its deletion: a client
    // destroyed mid-request deletes its replies, and a wait on the reply itself would never end.
    const QPointer<QNetworkReply> guarded(reply);
    // Has no parent, since it must outlive a client destroyed during the wait; it is therefore
    // released by hand once the wait is over.
    auto *ended = new FlightSignal;
    connect(reply, &QNetworkReply::finished, ended, &FlightSignal::land);
    connect(reply, &QObject::destroyed, ended, &FlightSignal::land);
    // Empty when the time ran out. The bound covers this attempt alone, so a request that goes
    // through recovery can take several times as long.
    const auto finished = co_await qCoro(ended, &FlightSignal::landed, m_timeout);
    ended->deleteLater();
    Answer answer;
    // Must come before any use of `reply`: a cleared guard means the reply was deleted during the
    // wait and the raw pointer dangles.
    if (!guarded) {
        answer.outcome = Answer::Outcome::Failed;
        co_return answer;
    }
    reply->disconnect(ended);
    if (!finished) {
        // Abandoned: a late answer is ignored and the reply cleans itself up when it ends.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        answer.outcome = Answer::Outcome::TimedOut;
        co_return answer;
    }
    reply->deleteLater();
    // The attribute is missing when no HTTP response came, and toInt() then gives 0, which the
    // next test catches.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Headers followed by a cut-off body are no answer either.
    if (answer.status <= 0 || endedWithoutAnswer(*reply)) {
        answer.outcome = Answer::Outcome::Failed;
        // A cut-off body can come with status 200; resetting it keeps a nonzero status as the sign
        // of a whole answer.
        answer.status = 0;
        co_return answer;
    }
    answer.outcome = Answer::Outcome::Answered;
    answer.body = reply->readAll();
    co_return answer;
}

// A 400 or 401 is a refusal whatever its body. A 2xx is one only when the server's own JSON lacks
// success: 200 with {"success":false} counts, while 200 with an HTML page does not, since
// fromServer is false. Statuses such as 429 or 500 never count.
bool ApiClient::isRefusal(const Exchange &exchange)
{
    if (exchange.status == 400 || exchange.status == 401)
        return true;
    return exchange.status >= 200 && exchange.status < 300 && exchange.fromServer &&
           !succeeded(exchange.envelope);
}

QCoro::Task<ApiClient::Envelope> ApiClient::send(RequestBuilder build, QByteArray verb,
                                                 QByteArray body, bool retryAuth)
{
    const Exchange result = co_await exchange(build, verb, body, retryAuth);
    co_return result.envelope;
}

// Keeps the status next to the envelope, which signIn() needs to tell a refusal from a server that
// could not judge. With retryAuth false a 401 is returned like any other answer.
QCoro::Task<ApiClient::Exchange> ApiClient::exchange(RequestBuilder build, QByteArray verb,
                                                     QByteArray body, bool retryAuth)
{
    // Both messages come with the offline flag, and the status stays 0, so isRefusal() cannot take
    // a lost connection for a refusal.
    const auto noAnswer = [](const Answer &answer) {
        Exchange result;
        result.envelope =
            answer.outcome == Answer::Outcome::TimedOut
                ? failure(QStringLiteral("Serverul nu răspunde. Verifică internetul."), true)
                : failure(QStringLiteral("Nu s-a putut conecta la server."), true);
        return result;
    };
    // Read before the first wait, so that a sign-out or another sign-in during any later wait
    // shows up as a different number.
    const quint64 generation = m_session.generation();
    try {
        QNetworkRequest request = co_await build();
        Answer answer = co_await attempt(request, verb, body);
        if (answer.outcome != Answer::Outcome::Answered)
            co_return noAnswer(answer);
        if (answer.status == 401 && retryAuth) {
            // Plain statements around each wait: g++ 12 mishandles co_await inside || and ?:.
            Renewal renewal = co_await refresh();
            // The saved account is tried after a refused renewal and after an unavailable one
            // alike, but not once the session has changed.
            if (renewal != Renewal::Renewed && m_session.generation() == generation) {
                const Renewal relogin = co_await silentRelogin();
                // A refused sign-in leaves the renewal's verdict standing. Refused then Refused
                // stays Refused and ends the session; Unavailable then Refused stays Unavailable
                // and keeps it; Refused then Unavailable becomes Unavailable.
                if (relogin == Renewal::Renewed || relogin == Renewal::Unavailable)
                    renewal = relogin;
            }
            // Signed out (or in as someone else) meanwhile: neither a repeat nor a forced sign-in
            // belongs to the session that is current now.
            if (m_session.generation() != generation)
                renewal = Renewal::Unavailable;
            if (renewal == Renewal::Unavailable) {
                // The server could not judge the session: keep it, and say why nothing happened.
                Answer lost;
                // A default Answer has the outcome Failed, which selects the connection message.
                co_return noAnswer(lost);
            }
            // A refused renewal skips this block, so `answer` still holds the first 401 for the
            // test below.
            if (renewal == Renewal::Renewed) {
                // Built again, so the repeat carries the newest token.
                request = co_await build();
                answer = co_await attempt(request, verb, body);
                if (answer.outcome != Answer::Outcome::Answered)
                    co_return noAnswer(answer);
            }
            // Reached with a 401 either because recovery was refused or because the repeat was
            // turned down as well. No second recovery follows, so a server that keeps answering
            // 401 cannot cause a loop.
            if (answer.status == 401) {
                co_await forceLogin();
                Exchange expired;
                expired.envelope = failure(QStringLiteral("Sesiune expirată"));
                // This key is what ApiAnswer::authLost() reads, so callers can tell an ended
                // session from an ordinary failure.
                expired.envelope.insert(QStringLiteral("auth"), false);
                expired.status = answer.status;
                co_return expired;
            }
        }
        co_return read(answer.status, answer.body);
    } catch (const std::exception &error) {
        // An exception from building, sending or recovery ends as the same offline envelope that a
        // failed connection gives.
        qDebug().noquote() << "api: request failed:" << error.what();
    }
    Answer lost;
    co_return noAnswer(lost);
}

QCoro::Task<ApiClient::Renewal> ApiClient::refresh()
{
    const auto start = [this] { return doRefresh(); };
    // Started through the member shared by the client's requests; calling doRefresh() directly
    // would bypass it.
    co_return co_await m_pendingRefresh.run(start);
}

QCoro::Task<ApiClient::Renewal> ApiClient::doRefresh()
{
    const quint64 generation = m_session.generation();
    try {
        const std::optional<QString> refreshToken = co_await m_session.refreshToken();
        // Without a refresh token there is nothing to ask the server. Refused lets exchange() go
        // on to the saved account.
        if (!refreshToken || refreshToken->isEmpty())
            co_return Renewal::Refused;
        const QString device = co_await m_session.deviceId();
        // Built without the bearer header and sent by attempt(), not exchange(), so a 401 to the
        // renewal itself cannot start another renewal.
        QNetworkRequest request(uri(QStringLiteral("auth/refresh")));
        request.setRawHeader("Content-Type", "application/json");
        // Built outside the awaited call: g++ 12 cannot take string literals into a coroutine
        // call's temporaries.
        const QByteArray body = orderedObjectText({{QStringLiteral("refresh_token"), *refreshToken},
                                                   {QStringLiteral("device_id"), device}});
        const QByteArray verb = QByteArrayLiteral("POST");
        const Answer answer = co_await attempt(request, verb, body);
        if (answer.outcome != Answer::Outcome::Answered)
            co_return Renewal::Unavailable;
        const Exchange result = read(answer.status, answer.body);
        const QJsonValue data = result.envelope.value(kData);
        if (succeeded(result.envelope) && data.isObject()) {
            const QJsonValue token = data[QStringLiteral("token")];
            const QJsonValue refreshed = data[QStringLiteral("refresh_token")];
            // Both tokens are required before either is saved. A 200 that reports success but
            // lacks one falls through to the last test and ends as Unavailable, because
            // isRefusal() needs a missing success.
            if (token.isString() && refreshed.isString()) {
                // Named, not temporaries of the awaited call, which may throw.
                const QString access = token.toString();
                const QString renewal = refreshed.toString();
                const bool saved = co_await m_session.saveTokens(access, renewal, generation);
                // Tokens that were not saved must not count as renewed, or the request would be
                // repeated without them.
                co_return saved ? Renewal::Renewed : Renewal::Unavailable;
            }
        }
        co_return isRefusal(result) ? Renewal::Refused : Renewal::Unavailable;
    } catch (const std::exception &error) {
        qDebug().noquote() << "api: token refresh failed:" << error.what();
    }
    co_return Renewal::Unavailable;
}

QCoro::Task<ApiClient::Renewal> ApiClient::silentRelogin()
{
    const auto start = [this] { return doSilentRelogin(); };
    co_return co_await m_pendingRelogin.run(start);
}

// Signs in with the password saved for the session's current user. An unusable sign-in answer is
// thrown as an exception and caught here, so it ends as Unavailable and does not end the session.
QCoro::Task<ApiClient::Renewal> ApiClient::doSilentRelogin()
{
    const quint64 generation = m_session.generation();
    try {
        const SessionUser user = co_await m_session.user();
        const QString email = user.email.value_or(QString());
        const std::optional<SavedAccount> account = co_await m_accounts.byEmail(email);
        // Also the result for a session without an address and for an unreadable account list,
        // since byEmail() gives none for both.
        if (!account)
            co_return Renewal::Refused;
        // Remembering again moves the account to the front of the list and takes over the name,
        // role and avatar just received.
        const SignIn result = co_await signIn(account->email, account->password, true, generation);
        co_return result.outcome;
    } catch (const std::exception &error) {
        qDebug().noquote() << "api: silent sign-in failed:" << error.what();
    }
    co_return Renewal::Unavailable;
}

QCoro::Task<> ApiClient::forceLogin()
{
    // Several requests can meet an expired session together; the first one clears it and
    // redirects, and the others return at once without waiting for that.
    if (m_forcing)
        co_return;
    m_forcing = true;
    // Read before clear(), because the login screen is given the address of the account being
    // signed out.
    const SessionUser user = co_await m_session.user();
    co_await m_session.clear();
    if (m_loginRedirect)
        m_loginRedirect->replaceAllWithLogin(
            QStringLiteral("Sesiunea a expirat. Te rugăm să te autentifici din nou."),
            user.email.value_or(QString()));
    m_forcing = false;
}

QCoro::Task<std::optional<QString>> ApiClient::login(QString email, QString password, bool remember)
{
    // Marks the start of this sign-in before any wait; signIn() passes the number to saveTokens(),
    // which ties the tokens to it.
    const quint64 generation = m_session.startSignIn();
    try {
        const SignIn result = co_await signIn(email, password, remember, generation);
        if (result.outcome == Renewal::Renewed)
            co_return std::nullopt;
        co_return result.message;
    } catch (const MalformedAnswer &error) {
        qDebug().noquote() << "api: sign-in answer unusable:" << error.what();
    }
    // Reached only after a malformed answer, as both outcomes of signIn() return above.
    co_return QStringLiteral("Răspuns invalid de la server.");
}

// Shared by login() and doSilentRelogin(). Stores the tokens, the user and the remembered account
// in that order, and drops a saved account only when the server refused its password.
QCoro::Task<ApiClient::SignIn> ApiClient::signIn(QString email, QString password, bool remember,
                                                 quint64 generation)
{
    const QString device = co_await m_session.deviceId();
    const OrderedJson body = {{QStringLiteral("email"), email},
                              {QStringLiteral("password"), password},
                              {QStringLiteral("device_id"), device},
                              {QStringLiteral("platform"), QStringLiteral("android")}};
    const QUrl url = uri(QStringLiteral("auth/login"));
    const RequestBuilder build = [this, url] { return authorisedRequest(url); };
    const QByteArray verb = QByteArrayLiteral("POST");
    // Named, not a temporary of the awaited call, which may throw.
    const QByteArray text = orderedObjectText(body);
    // Recovery is off because a 401 here speaks of the password, not of an expired token, and must
    // come back for isRefusal() to judge.
    const Exchange answer = co_await exchange(build, verb, text, false);
    const Envelope &envelope = answer.envelope;
    const QJsonValue data = envelope.value(kData);
    if (succeeded(envelope) && data.isObject()) {
        const QJsonValue user = data[QStringLiteral("user")];
        const QJsonValue token = data[QStringLiteral("token")];
        const QJsonValue refreshToken = data[QStringLiteral("refresh_token")];
        // Checked before anything is stored, so a bad answer leaves no half session behind.
        if (!user.isObject() || !token.isString() || !refreshToken.isString() ||
            !user[QStringLiteral("id")].isDouble()) {
            // Thrown, not returned, so each caller decides: login() shows the invalid answer
            // message, while the silent path reports Unavailable. An id sent as text, such as
            // "12", also ends here.
            throw MalformedAnswer("the sign-in answer lacks the user, the id or the tokens");
        }
        const QJsonValue avatar = user[QStringLiteral("avatar_url")];
        // Name and role are not required; toString() gives empty text when they are missing.
        const QString name = user[QStringLiteral("name")].toString();
        const QString role = user[QStringLiteral("role")].toString();
        const QString accessToken = token.toString();
        const QString renewal = refreshToken.toString();
        const qint64 id = qint64(user[QStringLiteral("id")].toDouble());
        // Comes before the other two writes because its result tells whether this sign-in still
        // holds; when it does not, neither the user nor the account is stored.
        const bool saved = co_await m_session.saveTokens(accessToken, renewal, generation);
        if (!saved)
            co_return SignIn{Renewal::Unavailable, QStringLiteral("Autentificarea a eșuat.")};
        co_await m_session.saveUser(email, id, name, role);
        if (remember) {
            SavedAccount account{email, password, name, role, std::nullopt};
            if (avatar.isString())
                account.avatarUrl = avatar.toString();
            // The result is not used: a keychain that refuses the account does not undo a sign-in
            // that has succeeded.
            co_await m_accounts.remember(account);
        }
        co_return SignIn{Renewal::Renewed, QString()};
    }
    SignIn result;
    // Prefers the envelope's message, which after a lost connection is the local one from
    // exchange(). The outcome is still the default Unavailable at this point.
    result.message = ApiAnswer(envelope).messageOr(QStringLiteral("Autentificarea a eșuat."));
    // A gateway error, a portal's page, a rate limit or no answer at all says nothing about the
    // password: only a real refusal costs the saved account.
    if (!isRefusal(answer))
        co_return result;
    result.outcome = Renewal::Refused;
    // The saved password is the one just refused: it is of no use any more.
    const std::optional<SavedAccount> saved = co_await m_accounts.byEmail(email);
    // The comparison protects a good entry from a typing error: with "abc" saved and "abd"
    // refused, the account stays.
    if (saved && saved->password == password)
        co_await m_accounts.forget(email);
    co_return result;
}

} // namespace velmora
