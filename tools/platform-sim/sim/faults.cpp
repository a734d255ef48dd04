/*
 * Converts faults between JSON and Fault, and hands a stored fault to the request that it should
 * hit. fromJson checks the fields its kind needs, and toJson writes the same keys, so a listed
 * fault can be sent back as it is. take is where a limited fault is used up.
 */
#include "sim/faults.h"

#include <array>
#include <utility>

namespace velmora::sim {
namespace {

// Both directions use this table. The error text in fromJson spells out the names again, so a new
// kind has to be added there too.
constexpr std::array kKindNames = {
    std::pair{Fault::Kind::Delay, "delay"},
    std::pair{Fault::Kind::Status, "status"},
    std::pair{Fault::Kind::InvalidUtf8, "invalid-utf8"},
    std::pair{Fault::Kind::JsonArray, "json-array"},
    std::pair{Fault::Kind::Cut, "cut"},
    std::pair{Fault::Kind::Truncated, "truncated"},
    std::pair{Fault::Kind::Reset, "reset"},
};
constexpr int kMaxDelayMs = 10 * 60 * 1000;

// Gives nullopt for a missing key, a text or a fraction. For 1.5, toInteger() returns 0, which
// differs from the value.
std::optional<int> integer(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || value.toDouble() != double(value.toInteger()))
        return std::nullopt;
    return int(value.toInteger());
}

} // namespace

// Fields that do not belong to the kind are ignored, so a delay with a "status" is accepted. error
// may be null.
std::optional<Fault> Fault::fromJson(const QJsonObject &object, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return std::nullopt;
    };

    Fault fault;
    const QString kindName = object.value(QStringLiteral("kind")).toString();
    const auto kind = std::find_if(kKindNames.begin(), kKindNames.end(), [&](const auto &entry) {
        return kindName == QLatin1String(entry.second);
    });
    if (kind == kKindNames.end())
        return fail(QStringLiteral(
            "kind must be delay, status, invalid-utf8, json-array, cut, truncated or reset"));
    fault.kind = kind->first;

    if (fault.kind == Kind::Delay) {
        const auto ms = integer(object, QStringLiteral("ms"));
        if (!ms || *ms < 0 || *ms > kMaxDelayMs)
            return fail(QStringLiteral("a delay needs ms between 0 and %1").arg(kMaxDelayMs));
        fault.delayMs = *ms;
    }
    if (fault.kind == Kind::Status) {
        const auto status = integer(object, QStringLiteral("status"));
        if (!status || *status < 200 || *status > 599)
            return fail(QStringLiteral("a status fault needs status between 200 and 599"));
        fault.status = *status;
    }
    // An absent "times" keeps the default of -1, which means no limit. Sending 0 or -1 is refused.
    if (object.contains(QStringLiteral("times"))) {
        const auto times = integer(object, QStringLiteral("times"));
        if (!times || *times < 1)
            return fail(QStringLiteral("times must be a whole number of at least 1"));
        fault.times = *times;
    }
    return fault;
}

QJsonObject Fault::toJson() const
{
    QJsonObject object;
    for (const auto &[entryKind, name] : kKindNames) {
        if (entryKind == kind)
            object.insert(QStringLiteral("kind"), QLatin1String(name));
    }
    if (kind == Kind::Delay)
        object.insert(QStringLiteral("ms"), delayMs);
    if (kind == Kind::Status)
        object.insert(QStringLiteral("status"), status);
    // An unlimited fault leaves the key out, because fromJson would reject a negative number.
    if (times >= 0)
        object.insert(QStringLiteral("times"), times);
    return object;
}

std::optional<Fault> FaultTable::take(const QString &route)
{
    const auto found = m_faults.find(route);
    if (found == m_faults.end())
        return std::nullopt;
    // Copied before the countdown, because erase() destroys the stored fault.
    const Fault fault = *found;
    // With times 2, the first request leaves 1 and the second removes the entry. A value of -1
    // skips the countdown and stays.
    if (found->times > 0 && --found->times == 0)
        m_faults.erase(found);
    return fault;
}

} // namespace velmora::sim
