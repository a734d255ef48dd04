#pragma once

#include "core/web_target.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace velmora {

class ApiClient;

// Exactly one of the two is set.
struct SsoResult
{
    std::optional<QString> error;
    std::optional<QString> url;
};

// Turns a web target into a one-time signed-in address of the site.
class WebSso
{
public:
    static constexpr auto kRoute = "auth/web-session";

    explicit WebSso(ApiClient &api);

    // `id` goes to the server unchanged and only when given.
    QCoro::Task<SsoResult> link(WebTarget target, std::optional<qint64> id);

private:
    ApiClient &m_api;
};

} // namespace velmora
