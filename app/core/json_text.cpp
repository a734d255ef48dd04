#include "json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmora {

QByteArray jsonText(const QJsonValue &value)
{
    // QJsonDocument only writes arrays and objects: wrap the value and cut the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Qt's reader drops a U+FEFF that opens a text, taking it for a byte-order mark: written as
    // an escape it survives every reader, so a saved password or name reads back unchanged.
    return wrapped.mid(1, wrapped.size() - 2).replace("\xEF\xBB\xBF", "\\ufeff");
}

QByteArray orderedObjectText(const OrderedJson &object)
{
    QByteArray text = "{";
    for (qsizetype i = 0; i < object.size(); ++i) {
        if (i)
            text += ',';
        text += jsonText(object[i].first) + ':' + jsonText(object[i].second);
    }
    return text + '}';
}

QByteArray withMemberText(QByteArray objectText, const QString &key, const QByteArray &valueText)
{
    objectText.chop(1);
    if (objectText.size() > 1)
        objectText += ',';
    return objectText + jsonText(key) + ':' + valueText + '}';
}

} // namespace velmora
