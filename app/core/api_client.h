#pragma once

#include "json_text.h"
#include "single_flight.h"
#include "velmora_core_export.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace velmora {

class Accounts;
class Session;

// Where code outside any screen sends the user back to the login screen. The widget side
// implements it on the screen stack.
class LoginRedirect
{
public:
    virtual ~LoginRedirect() = default;
    // Replaces the whole screen stack, when there is one, with the login screen and the notice;
    // `email` is the address of the account signed out, to fill in again (empty when unknown).
    virtual void replaceAllWithLogin(const QString &notice, const QString &email) = 0;
};

// The only way the application talks to the platform's JSON interface. Every request completes
// with an envelope (a JSON object), never with an error; an expired access token is renewed
// without the caller noticing.
class VELMORA_CORE_EXPORT ApiClient : public QObject
{
    Q_OBJECT

public:
    using Params = QList<QPair<QString, QString>>;
    using Envelope = QJsonObject;

    static constexpr auto kBasePath = "/MOBILE%20APP/ZELK%20APP/api/v1/";
    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(15);

    ApiClient(QString platformHost, Session &session, Accounts &accounts,
              QObject *parent = nullptr);
    ~ApiClient() override;

    QCoro::Task<Envelope> get(QString route, Params params = {});
    QCoro::Task<Envelope> post(QString route, OrderedJson body = {}, bool retryAuth = true);
    // The same with the body already written as JSON object text (nested ordered objects).
    QCoro::Task<Envelope> postJson(QString route, QByteArray objectText, bool retryAuth = true);
    // None when signed in; otherwise the message to show.
    QCoro::Task<std::optional<QString>> login(QString email, QString password,
                                              bool remember = true);

    QUrl uri(const QString &route, const Params &params = {}) const;
    QString platformHost() const { return m_host; }

    void setLoginRedirect(LoginRedirect *redirect) { m_loginRedirect = redirect; }
    // Tests shorten the bound on each attempt.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    static Envelope decode(int status, const QByteArray &body);
    static bool succeeded(const Envelope &envelope);

private:
    struct Answer
    {
        enum class Outcome
        {
            Answered,
            TimedOut,
            Failed
        } outcome = Outcome::Failed;
        int status = 0;
        QByteArray body;
    };
    // An envelope together with what produced it.
    struct Exchange
    {
        Envelope envelope;
        int status = 0;          // 0 when no whole answer arrived
        bool fromServer = false; // the envelope is the server's own JSON object
    };
    // How a recovery from an expired token ended. Only a refusal by the server ends the session;
    // a server that cannot be reached, or answers with something else, leaves it as it is.
    enum class Renewal
    {
        Renewed,
        Refused,
        Unavailable
    };
    struct SignIn
    {
        Renewal outcome = Renewal::Unavailable;
        QString message; // for anything but Renewed
    };
    using RequestBuilder = std::function<QCoro::Task<QNetworkRequest>()>;

    QCoro::Task<Envelope> send(RequestBuilder build, QByteArray verb, QByteArray body,
                               bool retryAuth);
    QCoro::Task<Exchange> exchange(RequestBuilder build, QByteArray verb, QByteArray body,
                                   bool retryAuth);
    QCoro::Task<Answer> attempt(QNetworkRequest request, QByteArray verb, QByteArray body);
    QCoro::Task<QNetworkRequest> authorisedRequest(QUrl url);
    // The tokens are saved only while `generation` is the session's.
    QCoro::Task<SignIn> signIn(QString email, QString password, bool remember, quint64 generation);
    QCoro::Task<Renewal> refresh();
    QCoro::Task<Renewal> doRefresh();
    QCoro::Task<Renewal> silentRelogin();
    QCoro::Task<Renewal> doSilentRelogin();
    QCoro::Task<> forceLogin();
    static Exchange read(int status, const QByteArray &body);
    // The server turned the credentials down, as opposed to failing to judge them.
    static bool isRefusal(const Exchange &exchange);

    QString m_host;
    Session &m_session;
    Accounts &m_accounts;
    QNetworkAccessManager *m_network;
    LoginRedirect *m_loginRedirect = nullptr;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
    SingleFlight<Renewal> m_pendingRefresh;
    SingleFlight<Renewal> m_pendingRelogin;
    bool m_forcing = false;
};

} // namespace velmora
