#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora {

// To the nearest whole number, halves away from zero.
QString wholeText(double value);
// A percentage to the nearest whole number followed by "%", or "—" when there is none.
QString percentOrDash(const std::optional<double> &value);

// 75 and above green, 40 and above gold, anything else (also not a number) red.
QColor progressColor(double value);

// One or two upper-case user-perceived characters of a name: the first of the first word, and of
// the second word when there is one; "?" for a name without words.
QString initialsOf(const QString &name);

// How long ago `timestamp` (ISO 8601, a blank allowed for "T") was, in Romanian, as seen from
// `now`: "chiar acum", "acum 5 min", "acum o oră", "ieri", "acum 3 zile", "acum 2 luni"…
// "—" when there is no timestamp or it cannot be read.
QString agoRo(const std::optional<QString> &timestamp, const QDateTime &now);
QString agoRo(const std::optional<QString> &timestamp);

// The timestamp as a local time; invalid when it cannot be read.
QDateTime parseTimestamp(const QString &timestamp);

} // namespace velmora
