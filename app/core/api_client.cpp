#include "api_client.h"

#include "accounts.h"
#include "session.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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

QByteArray queryComponent(const QString &text)
{
    return QUrl::toPercentEncoding(text).replace("%20", "+");
}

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
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

bool ApiClient::succeeded(const Envelope &envelope)
{
    const QJsonValue success = envelope.value(kSuccess);
    return success.isBool() && success.toBool();
}

ApiClient::Envelope ApiClient::decode(int status, const QByteArray &body)
{
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (!decoder.hasError()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            return document.object();
    }
    return failure(QStringLiteral("Răspuns invalid de la server (%1).").arg(status));
}

QCoro::Task<QNetworkRequest> ApiClient::authorisedRequest(QUrl url)
{
    const std::optional<QString> token = co_await m_session.token();
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.value_or(QString()).toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    co_return request;
}

QCoro::Task<ApiClient::Envelope> ApiClient::get(QString route, Params params)
{
    const QUrl url = uri(route, params);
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

QCoro::Task<ApiClient::Answer> ApiClient::attempt(QNetworkRequest request, QByteArray verb,
                                                  QByteArray body)
{
    QNetworkReply *reply = verb == "GET" ? m_network->get(request) : m_network->post(request, body);
    // The awaited object must stay alive until the wait resumes: a queued resume whose sender
    // was deleted first is dropped, and the wait would never end.
    const auto finished = co_await qCoro(reply, &QNetworkReply::finished, m_timeout);
    Answer answer;
    if (!finished) {
        // Abandoned: a late answer is ignored and the reply cleans itself up when it ends.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        answer.outcome = Answer::Outcome::TimedOut;
        co_return answer;
    }
    reply->deleteLater();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer.status <= 0) {
        answer.outcome = Answer::Outcome::Failed;
        co_return answer;
    }
    answer.outcome = Answer::Outcome::Answered;
    answer.body = reply->readAll();
    co_return answer;
}

QCoro::Task<ApiClient::Envelope> ApiClient::send(RequestBuilder build, QByteArray verb,
                                                 QByteArray body, bool retryAuth)
{
    const auto noAnswer = [](const Answer &answer) {
        return answer.outcome == Answer::Outcome::TimedOut
                   ? failure(QStringLiteral("Serverul nu răspunde. Verifică internetul."), true)
                   : failure(QStringLiteral("Nu s-a putut conecta la server."), true);
    };
    try {
        QNetworkRequest request = co_await build();
        Answer answer = co_await attempt(request, verb, body);
        if (answer.outcome != Answer::Outcome::Answered)
            co_return noAnswer(answer);
        if (answer.status == 401 && retryAuth) {
            // Plain statements around each wait: g++ 12 mishandles co_await inside || and ?:.
            bool renewed = co_await refresh();
            if (!renewed)
                renewed = co_await silentRelogin();
            if (renewed) {
                // Built again, so the repeat carries the newest token.
                request = co_await build();
                answer = co_await attempt(request, verb, body);
                if (answer.outcome != Answer::Outcome::Answered)
                    co_return noAnswer(answer);
            }
            if (answer.status == 401) {
                co_await forceLogin();
                Envelope expired = failure(QStringLiteral("Sesiune expirată"));
                expired.insert(QStringLiteral("auth"), false);
                co_return expired;
            }
        }
        co_return decode(answer.status, answer.body);
    } catch (const std::exception &error) {
        qDebug().noquote() << "api: request failed:" << error.what();
    }
    co_return failure(QStringLiteral("Nu s-a putut conecta la server."), true);
}

QCoro::Task<bool> ApiClient::refresh()
{
    const auto start = [this] { return doRefresh(); };
    co_return co_await m_pendingRefresh.run(start);
}

QCoro::Task<bool> ApiClient::doRefresh()
{
    try {
        const std::optional<QString> refreshToken = co_await m_session.refreshToken();
        if (!refreshToken || refreshToken->isEmpty())
            co_return false;
        const QString device = co_await m_session.deviceId();
        QNetworkRequest request(uri(QStringLiteral("auth/refresh")));
        request.setRawHeader("Content-Type", "application/json");
        // Built outside the awaited call: g++ 12 cannot take string literals into a coroutine
        // call's temporaries.
        const QByteArray body = orderedObjectText({{QStringLiteral("refresh_token"), *refreshToken},
                                                   {QStringLiteral("device_id"), device}});
        const QByteArray verb = QByteArrayLiteral("POST");
        const Answer answer = co_await attempt(request, verb, body);
        if (answer.outcome != Answer::Outcome::Answered)
            co_return false;
        const Envelope envelope = decode(answer.status, answer.body);
        const QJsonValue data = envelope.value(kData);
        if (!succeeded(envelope) || !data.isObject())
            co_return false;
        const QJsonValue token = data[QStringLiteral("token")];
        const QJsonValue refreshed = data[QStringLiteral("refresh_token")];
        if (!token.isString() || !refreshed.isString())
            co_return false;
        co_await m_session.saveTokens(token.toString(), refreshed.toString());
        co_return true;
    } catch (const std::exception &error) {
        qDebug().noquote() << "api: token refresh failed:" << error.what();
    }
    co_return false;
}

QCoro::Task<bool> ApiClient::silentRelogin()
{
    const auto start = [this] { return doSilentRelogin(); };
    co_return co_await m_pendingRelogin.run(start);
}

QCoro::Task<bool> ApiClient::doSilentRelogin()
{
    const SessionUser user = co_await m_session.user();
    const QString email = user.email.value_or(QString());
    const std::optional<SavedAccount> account = co_await m_accounts.byEmail(email);
    if (!account)
        co_return false;
    const std::optional<QString> refused = co_await signIn(account->email, account->password, true);
    co_return !refused.has_value();
}

QCoro::Task<> ApiClient::forceLogin()
{
    if (m_forcing)
        co_return;
    m_forcing = true;
    co_await m_session.clear();
    if (m_loginRedirect)
        m_loginRedirect->replaceAllWithLogin(
            QStringLiteral("Sesiunea a expirat. Te rugăm să te autentifici din nou."));
    m_forcing = false;
}

QCoro::Task<std::optional<QString>> ApiClient::login(QString email, QString password, bool remember)
{
    try {
        co_return co_await signIn(email, password, remember);
    } catch (const MalformedAnswer &error) {
        qDebug().noquote() << "api: sign-in answer unusable:" << error.what();
    }
    co_return QStringLiteral("Răspuns invalid de la server.");
}

QCoro::Task<std::optional<QString>> ApiClient::signIn(QString email, QString password,
                                                      bool remember)
{
    const QString device = co_await m_session.deviceId();
    const OrderedJson body = {{QStringLiteral("email"), email},
                              {QStringLiteral("password"), password},
                              {QStringLiteral("device_id"), device},
                              {QStringLiteral("platform"), QStringLiteral("android")}};
    const QString route = QStringLiteral("auth/login");
    const Envelope envelope = co_await post(route, body, false);
    const QJsonValue data = envelope.value(kData);
    if (succeeded(envelope) && data.isObject()) {
        const QJsonValue user = data[QStringLiteral("user")];
        const QJsonValue token = data[QStringLiteral("token")];
        const QJsonValue refreshToken = data[QStringLiteral("refresh_token")];
        // Checked before anything is stored, so a bad answer leaves no half session behind.
        if (!user.isObject() || !token.isString() || !refreshToken.isString() ||
            !user[QStringLiteral("id")].isDouble()) {
            throw MalformedAnswer("the sign-in answer lacks the user, the id or the tokens");
        }
        const QJsonValue avatar = user[QStringLiteral("avatar_url")];
        const QString name = user[QStringLiteral("name")].toString();
        const QString role = user[QStringLiteral("role")].toString();
        const QString accessToken = token.toString();
        const QString renewal = refreshToken.toString();
        const qint64 id = qint64(user[QStringLiteral("id")].toDouble());
        co_await m_session.saveTokens(accessToken, renewal);
        co_await m_session.saveUser(email, id, name, role);
        if (remember) {
            SavedAccount account{email, password, name, role, std::nullopt};
            if (avatar.isString())
                account.avatarUrl = avatar.toString();
            co_await m_accounts.remember(account);
        }
        co_return std::nullopt;
    }
    if (envelope.value(kOffline) != QJsonValue(true)) {
        // The saved password is the one just refused: it is of no use any more.
        const std::optional<SavedAccount> saved = co_await m_accounts.byEmail(email);
        if (saved && saved->password == password)
            co_await m_accounts.forget(email);
    }
    const QJsonValue message = envelope.value(kMessage);
    co_return message.isString() ? message.toString() : QStringLiteral("Autentificarea a eșuat.");
}

} // namespace velmora
