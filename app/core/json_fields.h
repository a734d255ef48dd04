#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::json {

// Readers for the platform's records, each with the default the record gives for a missing or
// mistyped value.

// A number; `fallback` when absent or not a number.
double number(const QJsonObject &object, QLatin1String key, double fallback = 0);
// A number, none when absent or not a number.
std::optional<double> optionalNumber(const QJsonObject &object, QLatin1String key);
// A whole number; `fallback` when absent or not a number (fractions are cut).
qint64 integer(const QJsonObject &object, QLatin1String key, qint64 fallback = 0);
// Text as received (numbers as the server wrote them); empty when absent or null.
QString text(const QJsonObject &object, QLatin1String key);
// The same, none when absent or null.
std::optional<QString> optionalText(const QJsonObject &object, QLatin1String key);
// A whole number exactly as sent: none for fractions, texts, and numbers beyond the exact range
// of a double.
std::optional<qint64> wholeNumber(const QJsonValue &value);
// Only the value true counts.
bool isTrue(const QJsonObject &object, QLatin1String key);
// A record; empty when absent or not a record.
QJsonObject record(const QJsonObject &object, QLatin1String key);
// The records of a list, in order; entries that are not records are left out.
QList<QJsonObject> records(const QJsonObject &object, QLatin1String key);

} // namespace velmora::json
