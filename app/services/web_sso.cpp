/*
 * Asks the server for a page's address and turns the reply into either that address or an error
 * text.
 */
#include "web_sso.h"

#include "core/api_answer.h"
#include "core/api_client.h"

namespace velmora {

WebSso::WebSso(ApiClient &api)
    : m_api(api)
{}

QCoro::Task<SsoResult> WebSso::link(WebTarget target, std::optional<qint64> id)
{
    OrderedJson body{{QStringLiteral("target"), target.key()}};
    // Without an id the key is left out, not sent as null.
    if (id)
        body.append({QStringLiteral("id"), QJsonValue(*id)});
    const QString route = QLatin1String(kRoute);
    const ApiClient::Envelope answer = co_await m_api.post(route, body);

    const QJsonValue data = answer.value(QLatin1String("data"));
    // A reply of another shape yields no string here, so even a success without a text url ends as
    // an error.
    const QJsonValue url = data.toObject().value(QLatin1String("url"));
    if (ApiClient::succeeded(answer) && data.isObject() && url.isString())
        co_return SsoResult{std::nullopt, url.toString()};

    co_return SsoResult{
        ApiAnswer(answer).messageOr(QStringLiteral("Pagina nu poate fi deschisă acum.")),
        std::nullopt};
}

} // namespace velmora
