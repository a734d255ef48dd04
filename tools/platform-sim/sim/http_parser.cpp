/*
 * Cuts requests out of a growing byte buffer in two stages. next() waits for the blank line that
 * ends the head, has parseHead() fill m_head and m_bodyLength, then waits for that many body
 * bytes; the parsed head is kept between calls, and surplus bytes stay for the next request.
 * Errors are final: fail() records the status and empties the buffer, and later calls to next()
 * keep returning Error, so a parser cannot be reused after one.
 */
#include "sim/http_parser.h"

namespace velmora::sim {
namespace {

// Gives 0 to 15, or -1 for anything else, which callers must check before calculating with it.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The characters HTTP allows in methods and header names. Blanks and colons are not among them, so
// "Host : x" is refused.
bool isTokenChar(char c)
{
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           extra.find(c) != std::string_view::npos;
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Stricter than toLongLong(), which would also take a sign or blanks around the number.
bool isDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> percentDecode(QByteArrayView encoded, bool plusAsSpace)
{
    QByteArray out(""); // empty, not null: "?flag" has a value, "" (unlike an absent parameter)
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            // Both digits must lie inside the input: "%4" is refused, while "%41" gives 4 * 16 + 1
            // = 65, the letter A.
            if (i + 2 >= encoded.size())
                return std::nullopt;
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out.append(char(high * 16 + low));
            // Skips the digits, so decoded text is not decoded again: "%2541" becomes "%41".
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    return out;
}

HttpRequestParser::Result HttpRequestParser::next(HttpRequest &request)
{
    if (m_errorStatus != 0)
        return Result::Error;

    if (!m_head) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // Stops a head that never ends from filling the buffer.
            if (m_buffer.size() > m_limits.maxHeadBytes)
                return fail(431, QStringLiteral("request head too large"));
            return Result::NeedMore;
        }
        // One append can bring a whole oversized head, which the check above does not see. The
        // blank line counts too, so by default a head of exactly 32768 bytes still passes.
        if (end + 4 > m_limits.maxHeadBytes)
            return fail(431, QStringLiteral("request head too large"));
        if (!parseHead(QByteArrayView(m_buffer).first(end)))
            return Result::Error;
        // Removed only after parsing, because the view given to parseHead() points into this
        // buffer.
        m_buffer.remove(0, end + 4);
    }

    // Passes at once when no length was given. With a length of 10 and 25 bytes buffered, 10
    // become the body and 15 remain.
    if (m_buffer.size() < m_bodyLength)
        return Result::NeedMore;

    request = std::move(*m_head);
    m_head.reset();
    request.body = m_buffer.left(m_bodyLength);
    m_buffer.remove(0, m_bodyLength);
    m_bodyLength = 0;
    m_continuePending = false;
    return Result::Request;
}

bool HttpRequestParser::takeContinueRequest()
{
    const bool pending = m_continuePending && m_head && m_buffer.size() < m_bodyLength;
    // Cleared whatever the answer, so the interim reply goes out at most once per request.
    m_continuePending = false;
    return pending;
}

bool HttpRequestParser::failHead(int status, const QString &text)
{
    fail(status, text);
    return false;
}

HttpRequestParser::Result HttpRequestParser::fail(int status, const QString &text)
{
    m_errorStatus = status;
    m_errorText = text;
    m_head.reset();
    m_buffer.clear();
    return Result::Error;
}

bool HttpRequestParser::parseHead(QByteArrayView head)
{
    HttpRequest request;
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QByteArrayView requestLine = lineEnd < 0 ? head : head.first(lineEnd);
    // Splitting at single blanks makes a double blank produce an empty fourth part, which is
    // refused.
    const QList<QByteArray> parts = requestLine.toByteArray().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty())
        return failHead(400, QStringLiteral("malformed request line"));
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
        return failHead(505, QStringLiteral("unsupported HTTP version"));
    if (!parts[1].startsWith('/'))
        return failHead(400, QStringLiteral("only origin-form request targets are served"));
    request.method = parts[0];
    request.target = parts[1];
    request.version = parts[2];

    // The query is split off before decoding, so an escaped "%3F" stays part of the path.
    const qsizetype question = request.target.indexOf('?');
    const QByteArrayView encodedPath = question < 0
                                           ? QByteArrayView(request.target)
                                           : QByteArrayView(request.target).first(question);
    const std::optional<QByteArray> path = percentDecode(encodedPath, false);
    if (!path)
        return failHead(400, QStringLiteral("malformed percent escape in path"));
    request.path = QString::fromUtf8(*path);
    if (question >= 0) {
        request.rawQuery = request.target.mid(question + 1);
        // Also split before decoding, so an escaped '&' or '=' stays data. "a=1&&b" gives a with
        // "1" and b with an empty value.
        for (const QByteArray &pair : request.rawQuery.split('&')) {
            if (pair.isEmpty())
                continue;
            const qsizetype equals = pair.indexOf('=');
            const auto name = percentDecode(equals < 0 ? pair : pair.left(equals), true);
            const auto value =
                percentDecode(equals < 0 ? QByteArray() : pair.mid(equals + 1), true);
            if (!name || !value)
                return failHead(400, QStringLiteral("malformed percent escape in query"));
            request.query.append({QString::fromUtf8(*name), QString::fromUtf8(*value)});
        }
    }

    // Optional, so that an absent length differs from 0. Equal repeats pass; differing ones are
    // refused, as they leave the end of the body unclear.
    std::optional<qsizetype> contentLength;
    QByteArrayView rest = lineEnd < 0 ? QByteArrayView() : head.sliced(lineEnd + 2);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf("\r\n");
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 2);
        if (line.startsWith(' ') || line.startsWith('\t'))
            return failHead(400, QStringLiteral("folded header lines are not accepted"));
        // Refuses both a missing colon (-1) and an empty name (0).
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon)))
            return failHead(400, QStringLiteral("malformed header line"));
        // Tested before adding, so by default 100 fields fit and the next one fails.
        if (request.headers.size() >= m_limits.maxHeaderCount)
            return failHead(431, QStringLiteral("too many header fields"));
        const QByteArray name = line.first(colon).toByteArray();
        // Kept as sent apart from the blanks after the colon, so that a test can see a client's
        // trailing blank ("Bearer "); the meaning is read from the trimmed value.
        QByteArrayView sent = line.sliced(colon + 1);
        while (!sent.isEmpty() && (sent.front() == ' ' || sent.front() == '\t'))
            sent = sent.sliced(1);
        const QByteArray value = sent.trimmed().toByteArray();
        request.headers.append({name, sent.toByteArray()});

        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            return failHead(501, QStringLiteral("transfer codings are not supported"));
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Fifteen digits fit easily in 64 bits, so the conversion below cannot overflow.
            if (!isDigits(value) || value.size() > 15)
                return failHead(400, QStringLiteral("malformed Content-Length"));
            const qsizetype length = value.toLongLong();
            if (contentLength && *contentLength != length)
                return failHead(400, QStringLiteral("conflicting Content-Length"));
            contentLength = length;
        }
    }
    // Judged from the announced length, before waiting for the body to arrive.
    if (contentLength.value_or(0) > m_limits.maxBodyBytes)
        return failHead(413, QStringLiteral("request body too large"));

    // The members change only after every check has passed. Expect is read before the request is
    // moved away.
    m_bodyLength = contentLength.value_or(0);
    m_continuePending = request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0;
    m_head = std::move(request);
    return true;
}

} // namespace velmora::sim
