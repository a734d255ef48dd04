/*
 * Reads fields of JSON objects so that a missing or mistyped value becomes a default or none, not
 * an error. number and integer both go through optionalNumber, which holds the rule for what
 * counts as a number, and the two text readers share valueText.
 */
#include "json_fields.h"

#include "api_answer.h"

#include <cmath>

namespace velmora::json {

double number(const QJsonObject &object, QLatin1String key, double fallback)
{
    return optionalNumber(object, key).value_or(fallback);
}

std::optional<double> optionalNumber(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

qint64 integer(const QJsonObject &object, QLatin1String key, qint64 fallback)
{
    const std::optional<double> value = optionalNumber(object, key);
    // Checked before the cast, because converting a double beyond the range of qint64 is
    // undefined. The cast cuts towards zero: 2.9 gives 2, -2.9 gives -2.
    if (!value || std::fabs(*value) >= 9e15)
        return fallback;
    return static_cast<qint64>(*value);
}

QString text(const QJsonObject &object, QLatin1String key)
{
    return valueText(object.value(key));
}

std::optional<QString> optionalText(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    // An empty string is still text and comes back as such, not as none.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return valueText(value);
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    constexpr double kMaxExactInteger = 9007199254740991.0;
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 3.0 gives 3 and 3.5 gives none; beyond the limit, neighbouring whole numbers can share one
    // double.
    if (!std::isfinite(number) || std::trunc(number) != number ||
        std::fabs(number) > kMaxExactInteger)
        return std::nullopt;
    return static_cast<qint64>(number);
}

bool isTrue(const QJsonObject &object, QLatin1String key)
{
    // The text "true" and the number 1 both count as false.
    return object.value(key) == QJsonValue(true);
}

QJsonObject record(const QJsonObject &object, QLatin1String key)
{
    return object.value(key).toObject();
}

QList<QJsonObject> records(const QJsonObject &object, QLatin1String key)
{
    QList<QJsonObject> found;
    const QJsonArray list = object.value(key).toArray();
    found.reserve(list.size());
    for (const QJsonValue &entry : list) {
        if (entry.isObject())
            found.append(entry.toObject());
    }
    return found;
}

} // namespace velmora::json
