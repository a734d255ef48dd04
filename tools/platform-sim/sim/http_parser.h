#pragma once

#include "sim/http_message.h"

#include <optional>

namespace velmora::sim {

// Undoes %XX escapes; with plusAsSpace also '+' (query components). A malformed escape gives
// nothing, so that a request the client could not have meant is refused rather than guessed at.
std::optional<QByteArray> percentDecode(QByteArrayView encoded, bool plusAsSpace);

// Reads HTTP/1.x requests from a byte stream, one at a time. Bodies need a Content-Length;
// everything is bounded so that a broken client cannot make the simulator grow without end.
class HttpRequestParser
{
public:
    struct Limits
    {
        qsizetype maxHeadBytes = 32 * 1024;
        int maxHeaderCount = 100;
        qsizetype maxBodyBytes = 8 * 1024 * 1024;
    };
    enum class Result
    {
        NeedMore,
        Request,
        Error
    };

    HttpRequestParser() = default;
    explicit HttpRequestParser(Limits limits)
        : m_limits(limits)
    {}

    void append(QByteArrayView bytes) { m_buffer.append(bytes); }
    // Takes the next complete request out of the buffered bytes, if there is one.
    Result next(HttpRequest &request);
    // True once, when a request's head asked for "100 Continue" and its body has not arrived.
    bool takeContinueRequest();

    int errorStatus() const { return m_errorStatus; }
    const QString &errorText() const { return m_errorText; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }

private:
    Result fail(int status, const QString &text);
    bool failHead(int status, const QString &text);
    bool parseHead(QByteArrayView head);

    Limits m_limits;
    QByteArray m_buffer;
    std::optional<HttpRequest> m_head; // head parsed, body still coming
    qsizetype m_bodyLength = 0;
    bool m_continuePending = false;
    int m_errorStatus = 0;
    QString m_errorText;
};

} // namespace velmora::sim
