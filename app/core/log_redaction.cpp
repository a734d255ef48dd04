#include "log_redaction.h"

#include <QRegularExpression>

#include <functional>

namespace velmora {

namespace {

// Names whose value is a secret wherever they stand: a JSON field, a form or query field, or a
// "name: value" of a debug line.
constexpr auto kSecretNames =
    "password|passwd|parola|new_password|old_password|token|auth_token|access_token|"
    "refresh_token|id_token|fcm_token|secret|call_secret|client_secret|api_key|apikey|"
    "cookie|velmora_site|phpsessid|session_token";
// A value already hidden stays as it is, so that redacting twice changes nothing.
constexpr auto kHiddenPattern = R"re(\[ascuns\])re";

struct Patterns
{
    // "name": "value", name=value, name: value; the value quoted (with escapes), or bare. A
    // value that is itself the next secret's name is that field's, not this one's.
    QRegularExpression field{
        QStringLiteral(
            R"re((?<![\w-])("?)(%1)("?)(\s*[:=]\s*)(?!["']?(?:%1)["']?\s*[:=]|(?:Bearer|Basic|Digest)[ \t])(?:(%2)|"((?:[^"\\\r\n]|\\.)*)("?))re"
            R"re(|'([^'\r\n]*)('?)|([^\s&;,"'#)\]}<>]*)))re")
            .arg(QLatin1String(kSecretNames), QLatin1String(kHiddenPattern)),
        QRegularExpression::CaseInsensitiveOption};
    // The one-time code of a sign-on address, as a query or form field only ("code: 404" in a
    // message is a status).
    QRegularExpression queryCode{
        QStringLiteral(R"re(((?:[?&]|%3F|%26)code(?:=|%3D))(?!%1)([^&\s#"'<>]+))re")
            .arg(QLatin1String(kHiddenPattern)),
        QRegularExpression::CaseInsensitiveOption};
    // An authorization header's credentials, with or without their scheme.
    QRegularExpression authorization{
        QStringLiteral(
            R"re(\b((?:Proxy-)?Authorization"?\s*[:=]\s*"?)(?:(Bearer|Basic|Digest|Token))re"
            R"re(\s+)?+(?!%1|(?:Bearer|Basic|Digest)\s)[^\s"',;]+)re")
            .arg(QLatin1String(kHiddenPattern)),
        QRegularExpression::CaseInsensitiveOption};
    // A bearer credential wherever it stands.
    QRegularExpression bearer{
        QStringLiteral(
            R"re(\b(Bearer)([ \t]+|%20|\+)(?!%1|(?:Bearer|Basic|Digest)(?:[ \t]|%20|\+))[A-Za-z0-9\-._~+/%=]+)re")
            .arg(QLatin1String(kHiddenPattern)),
        QRegularExpression::CaseInsensitiveOption};
    // Cookie and Set-Cookie headers: everything to the end of the line.
    QRegularExpression cookieHeader{
        QStringLiteral(R"re(\b((?:Set-)?Cookie"?\s*:[ \t]*+)(?!%1[ \t]*(?:$|[\r\n]))[^\r\n]+)re")
            .arg(QLatin1String(kHiddenPattern)),
        QRegularExpression::CaseInsensitiveOption};
    // How Qt prints a cookie: QNetworkCookie("name=value; domain=...").
    QRegularExpression qtCookie{
        QStringLiteral(R"re(QNetworkCookie\((?!%1\))(?:"(?:[^"\\]|\\.)*"|[^)]*)\))re")
            .arg(QLatin1String(kHiddenPattern))};
    // A signed token in three parts, whatever carries it.
    QRegularExpression jwt{
        QStringLiteral(R"re(\beyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}(?:\.[A-Za-z0-9_-]*)?)re")};
    // The password of an address: scheme://user:password@host.
    QRegularExpression userInfo{
        QStringLiteral(R"re(\b([a-z][a-z0-9+.-]*://[^/\s:@]*:)(?!%1@)[^/\s@]+@)re")
            .arg(QLatin1String(kHiddenPattern)),
        QRegularExpression::CaseInsensitiveOption};
};

const Patterns &patterns()
{
    // One set a thread: a pattern is compiled on its first use, which must not race.
    thread_local const Patterns compiled;
    return compiled;
}

// Words without which no pattern can match: most lines are given back without a pattern
// looking at them.
bool mayHoldSecret(const QString &text)
{
    static constexpr QLatin1StringView triggers[] = {
        QLatin1StringView("pass"),   QLatin1StringView("parola"),
        QLatin1StringView("token"),  QLatin1StringView("secret"),
        QLatin1StringView("cookie"), QLatin1StringView("auth"),
        QLatin1StringView("bearer"), QLatin1StringView("code"),
        QLatin1StringView("eyj"),    QLatin1StringView("@"),
        QLatin1StringView("apikey"), QLatin1StringView("api_key"),
        QLatin1StringView("sessid"), QLatin1StringView("velmora_site"),
    };
    for (const QLatin1StringView trigger : triggers) {
        if (text.contains(trigger, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Each match of `pattern` replaced by what `replacement` makes of it.
QString replaced(const QString &text, const QRegularExpression &pattern,
                 const std::function<QString(const QRegularExpressionMatch &)> &replacement)
{
    QString result;
    qsizetype from = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(from, match.capturedStart() - from);
        result += replacement(match);
        from = match.capturedEnd();
    }
    if (from == 0)
        return text;
    result += QStringView(text).mid(from);
    return result;
}

} // namespace

QString redactSecrets(const QString &text)
{
    if (!mayHoldSecret(text))
        return text;
    const Patterns &all = patterns();
    const QString hidden = kRedacted.toString();
    const auto keep = [hidden](int group) {
        return [hidden, group](const QRegularExpressionMatch &match) {
            return match.captured(group) + hidden;
        };
    };
    // The patterns match nothing in text that is not valid UTF-16 (half of a surrogate pair, as
    // a title cut short leaves it): such a line would pass whole.
    const QString valid = text.isValidUtf16() ? text : QString::fromUtf8(text.toUtf8());
    // Fields first: the other shapes could take a field's name for their value and leave the
    // field's secret behind it.
    QString result = replaced(valid, all.field, [hidden](const QRegularExpressionMatch &match) {
        const QString kept =
            match.captured(1) + match.captured(2) + match.captured(3) + match.captured(4);
        if (match.capturedStart(5) >= 0)
            return kept + hidden;
        if (match.capturedStart(6) >= 0)
            return kept + u'"' + hidden + match.captured(7);
        if (match.capturedStart(8) >= 0)
            return kept + u'\'' + hidden + match.captured(9);
        return match.captured(10).isEmpty() ? kept : kept + hidden;
    });
    result = replaced(result, all.cookieHeader, keep(1));
    result = replaced(result, all.qtCookie, [hidden](const QRegularExpressionMatch &) {
        return QStringLiteral("QNetworkCookie(") + hidden + u')';
    });
    result = replaced(result, all.userInfo, [hidden](const QRegularExpressionMatch &match) {
        return match.captured(1) + hidden + u'@';
    });
    result = replaced(result, all.authorization, [hidden](const QRegularExpressionMatch &match) {
        const QString scheme = match.captured(2);
        return match.captured(1) + (scheme.isEmpty() ? QString() : scheme + u' ') + hidden;
    });
    result = replaced(result, all.bearer, [hidden](const QRegularExpressionMatch &match) {
        return match.captured(1) + match.captured(2) + hidden;
    });
    result = replaced(result, all.queryCode, keep(1));
    result =
        replaced(result, all.jwt, [hidden](const QRegularExpressionMatch &) { return hidden; });
    return result;
}

} // namespace velmora
