#pragma once

#include "sim/http_message.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>

#include <optional>

namespace velmora::sim {

struct RecordedRequest
{
    QByteArray method;
    QString path;        // decoded
    QByteArray target;   // as sent
    QByteArray rawQuery; // as sent, so a test can see how the client encoded it
    HeaderList headers;  // in the order sent
    QByteArray body;

    QJsonObject toJson() const;
};

// What clients sent, per route name (JSON interface) or path (pages), so that tests can check
// headers and bodies and count attempts.
class RequestLog
{
public:
    static constexpr int kKeptPerRoute = 100;

    void record(const QString &route, const HttpRequest &request);
    void clear() { m_entries.clear(); }

    int count(const QString &route) const;
    std::optional<RecordedRequest> last(const QString &route) const;
    // The latest requests of the route, oldest first (at most kKeptPerRoute).
    QList<RecordedRequest> requests(const QString &route) const;
    QMap<QString, int> counts() const;

private:
    struct Entry
    {
        int count = 0;
        QList<RecordedRequest> kept;
    };
    QHash<QString, Entry> m_entries;
};

} // namespace velmora::sim
