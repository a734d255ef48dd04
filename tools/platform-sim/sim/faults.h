#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmora::sim {

struct Fault
{
    enum class Kind
    {
        Delay,
        Status,
        InvalidUtf8,
        JsonArray,
        Cut,       // the connection closes without an answer
        Truncated, // the real answer's headers, half its body, then the connection closes
        Reset      // the connection is reset (TCP RST) without an answer
    };

    Kind kind = Kind::Delay;
    int delayMs = 0;  // Delay: the normal answer comes this much later
    int status = 502; // Status: answered with an HTML error page of this status
    int times = -1;   // how many requests it hits; -1 until cleared

    static std::optional<Fault> fromJson(const QJsonObject &object, QString *error);
    QJsonObject toJson() const;
};

// One fault per route name (or page path); the next matching requests take it.
class FaultTable
{
public:
    void set(const QString &route, const Fault &fault) { m_faults.insert(route, fault); }
    void clear() { m_faults.clear(); }
    std::optional<Fault> take(const QString &route);
    const QHash<QString, Fault> &all() const { return m_faults; }

private:
    QHash<QString, Fault> m_faults;
};

} // namespace velmora::sim
