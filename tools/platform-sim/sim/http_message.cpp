/*
 * Gives requests their header and query lookups and turns responses into wire text. The json() and
 * errorPage() builders end in raw(), and withHeader() returns the response itself so that calls
 * can be chained. serialize() adds Server, Content-Length and Connection on its own; putting them
 * in the header list as well would send them twice.
 */
#include "sim/http_message.h"

#include <QJsonObject>

namespace velmora::sim {

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &[headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    }
    return {};
}

QString HttpRequest::queryValue(const QString &name) const
{
    for (const auto &[key, value] : query) {
        // Unlike header names, parameter names must match in letter case. For "a=1&a=2" the result
        // is "1".
        if (key == name)
            return value;
    }
    return {};
}

bool HttpRequest::keepAlive() const
{
    // Lower-cased and searched as a whole, so a list such as "Keep-Alive, TE" matches too.
    // HTTP/1.0 closes unless asked to stay, HTTP/1.1 stays unless asked to close.
    const QByteArray connection = header("Connection").toLower();
    if (version == "HTTP/1.0")
        return connection.contains("keep-alive");
    return !connection.contains("close");
}

HttpResponse HttpResponse::json(const QJsonDocument &document, int status)
{
    // The reference from withHeader() points into a temporary, but it is copied into the result
    // before that temporary ends.
    return raw(status, "application/json; charset=utf-8", document.toJson(QJsonDocument::Compact))
        .withHeader("Cache-Control", "no-store");
}

HttpResponse HttpResponse::json(const QJsonObject &object, int status)
{
    return json(QJsonDocument(object), status);
}

HttpResponse HttpResponse::raw(int status, const QByteArray &contentType, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    // An empty type leaves the header out instead of sending it blank.
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    return response;
}

HttpResponse HttpResponse::errorPage(int status)
{
    // Looks like what a reverse proxy in front of the platform sends when the backend is down.
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    return raw(status, "text/html; charset=utf-8",
               "<html><head><title>" + title + "</title></head><body><h1>" + title +
                   "</h1></body></html>\n");
}

HttpResponse &HttpResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    // Appends without replacing: the same name given twice goes out as two lines.
    headers.append({name, value});
    return *this;
}

QByteArray HttpResponse::serialize(bool keepAlive) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Server: velmora-platform-sim\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    // Counted from the body itself, so an empty one announces 0 and a client on a kept-alive
    // connection does not wait for more.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    default:
        // Keeps the status line in three parts for codes not listed: 418 gives "HTTP/1.1 418
        // Status".
        return "Status";
    }
}

} // namespace velmora::sim
