/*
 * Keeps a running total and copies of the latest requests for each route, and turns a copy into
 * JSON.
 */
#include "sim/request_log.h"

#include <QJsonArray>

namespace velmora::sim {

QJsonObject RecordedRequest::toJson() const
{
    // Headers become name and value pairs in an array, since an object would lose their order and
    // any repeated names.
    QJsonArray headerArray;
    for (const auto &[name, value] : headers)
        headerArray.append(QJsonArray{QString::fromLatin1(name), QString::fromUtf8(value)});
    return {
        {QStringLiteral("method"), QString::fromLatin1(method)},
        {QStringLiteral("path"), path},
        {QStringLiteral("target"), QString::fromUtf8(target)},
        {QStringLiteral("query"), QString::fromUtf8(rawQuery)},
        {QStringLiteral("headers"), headerArray},
        {QStringLiteral("body"), QString::fromUtf8(body)},
    };
}

void RequestLog::record(const QString &route, const HttpRequest &request)
{
    Entry &entry = m_entries[route];
    ++entry.count;
    // The total keeps rising while old copies drop out: after 130 requests the count is 130 and
    // the list holds numbers 31 to 130.
    entry.kept.append({request.method, request.path, request.target, request.rawQuery,
                       request.headers, request.body});
    if (entry.kept.size() > kKeptPerRoute)
        entry.kept.removeFirst();
}

int RequestLog::count(const QString &route) const
{
    return m_entries.value(route).count;
}

std::optional<RecordedRequest> RequestLog::last(const QString &route) const
{
    // Looking up with constFind() adds no entry, so asking about an unused route does not make it
    // appear in counts().
    const auto found = m_entries.constFind(route);
    if (found == m_entries.cend() || found->kept.isEmpty())
        return std::nullopt;
    return found->kept.last();
}

QList<RecordedRequest> RequestLog::requests(const QString &route) const
{
    return m_entries.value(route).kept;
}

QMap<QString, int> RequestLog::counts() const
{
    QMap<QString, int> result;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        result.insert(it.key(), it->count);
    return result;
}

} // namespace velmora::sim
