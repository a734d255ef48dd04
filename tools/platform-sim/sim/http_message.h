#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

namespace velmora::sim {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method;
    QByteArray target; // as received, still percent-encoded
    QByteArray version;
    QString path;        // percent-decoded
    QByteArray rawQuery; // the part after '?', still encoded
    QList<QPair<QString, QString>> query;
    HeaderList headers; // in received order, values as sent (without the blanks after ':')
    QByteArray body;
    QHostAddress peer;

    // The trimmed value of the first header of that name (any letter case), or a null array.
    QByteArray header(QByteArrayView name) const;
    // First query parameter of that name, or a null string.
    QString queryValue(const QString &name) const;
    bool keepAlive() const;
};

struct HttpResponse
{
    int status = 200;
    HeaderList headers;
    QByteArray body;

    static HttpResponse json(const QJsonDocument &document, int status = 200);
    static HttpResponse json(const QJsonObject &object, int status = 200);
    static HttpResponse raw(int status, const QByteArray &contentType, const QByteArray &body);
    static HttpResponse errorPage(int status);

    HttpResponse &withHeader(const QByteArray &name, const QByteArray &value);
    // The whole message as it goes on the wire; Content-Length and Connection are added here.
    QByteArray serialize(bool keepAlive) const;
};

QByteArray reasonPhrase(int status);

} // namespace velmora::sim
