#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace velmora {

// A JSON object whose keys keep the order they were given in (QJsonObject sorts them).
using OrderedJson = QList<QPair<QString, QJsonValue>>;

// Compact JSON text, UTF-8.
QByteArray jsonText(const QJsonValue &value);
QByteArray orderedObjectText(const OrderedJson &object);
// `object` with one more member whose value is JSON text already (an ordered object inside).
QByteArray withMemberText(QByteArray objectText, const QString &key, const QByteArray &valueText);

} // namespace velmora
