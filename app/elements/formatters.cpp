/*
 * Turns numbers, names and timestamps into the short texts and colours the interface shows. Both
 * agoRo overloads read their text through parseTimestamp and then walk a chain of rising
 * thresholds; the shorter one only supplies the current time. Input that is missing or cannot be
 * read yields a placeholder or an invalid QDateTime, so callers need no error path.
 */
#include "formatters.h"

#include "theme/brand.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace velmora {

QString wholeText(double value)
{
    return QString::number(std::llround(value));
}

QString percentOrDash(const std::optional<double> &value)
{
    return value ? wholeText(*value) + u'%' : QStringLiteral("—");
}

QColor progressColor(double value)
{
    // The unrounded value is compared: 74.6 is gold although wholeText prints 75. Not-a-number
    // fails both tests and so reaches red.
    if (value >= 75)
        return Brand::green;
    if (value >= 40)
        return Brand::gold;
    return Brand::red;
}

namespace {

QString firstGrapheme(const QString &word)
{
    // Cutting at a grapheme boundary keeps a letter with its combining marks, or a surrogate pair,
    // in one piece; left(1) alone could split it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? word.left(end) : word.left(1);
}

} // namespace

QString initialsOf(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    // " ana  maria pop" gives three words, of which the first two make "AM".
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    QString initials = firstGrapheme(words[0]);
    if (words.size() > 1)
        initials += firstGrapheme(words[1]);
    return initials.toUpper();
}

QDateTime parseTimestamp(const QString &timestamp)
{
    // Date, then optionally a time after "T" or a blank, then optionally "Z" or an offset.
    static const QRegularExpression format(
        QStringLiteral("^(\\d{4})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch match = format.match(timestamp);
    if (!match.hasMatch())
        return {};
    // A group that took no part in the match captures an empty string, which toInt reads as 0, so
    // a date without a time means midnight.
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    int milliseconds = 0;
    // Padding before the cut keeps short fractions right: ".5" becomes "500", and ".1239" becomes
    // 123 ms.
    if (match.hasCaptured(7)) {
        // Only the first three digits of a fraction count.
        milliseconds = (match.captured(7) + QStringLiteral("00")).left(3).toInt();
    }
    const QTime time(number(4), number(5), number(6), milliseconds);
    if (!date.isValid() || !time.isValid())
        return {};
    // Without a zone the digits already are local time. "Z" fills group 8 but not group 9, so its
    // offset stays 0.
    if (!match.hasCaptured(8))
        return QDateTime(date, time, Qt::LocalTime);
    int offsetSeconds = 0;
    if (match.hasCaptured(9)) {
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds.
        offsetSeconds = number(10) * 3600 + number(11) * 60;
        if (match.captured(9) == QLatin1String("-"))
            offsetSeconds = -offsetSeconds;
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toLocalTime();
}

QString agoRo(const std::optional<QString> &timestamp, const QDateTime &now)
{
    const QString dash = QStringLiteral("—");
    if (!timestamp)
        return dash;
    const QDateTime then = parseTimestamp(*timestamp);
    if (!then.isValid())
        return dash;
    // A timestamp later than `now` makes this negative, which ends as "chiar acum".
    const qint64 elapsed = then.msecsTo(now);
    // Whole units, truncated toward zero as the integer divisions below do.
    const qint64 minutes = elapsed / 60'000;
    if (minutes < 1)
        return QStringLiteral("chiar acum");
    if (minutes < 60)
        return QStringLiteral("acum %1 min").arg(minutes);
    const qint64 hours = elapsed / 3'600'000;
    if (hours < 24)
        return hours == 1 ? QStringLiteral("acum o oră") : QStringLiteral("acum %1 ore").arg(hours);
    // Days are full 24-hour spans, not calendar days: 47 hours ago is still "ieri".
    const qint64 days = elapsed / 86'400'000;
    if (days == 1)
        return QStringLiteral("ieri");
    if (days < 30)
        return QStringLiteral("acum %1 zile").arg(days);
    // A month counts as 30 days, so 59 days give one month and 60 give two. There is no larger
    // unit: 400 days read as 13 months.
    const qint64 months = days / 30;
    if (months <= 1)
        return QStringLiteral("acum o lună");
    return QStringLiteral("acum %1 luni").arg(months);
}

QString agoRo(const std::optional<QString> &timestamp)
{
    return agoRo(timestamp, QDateTime::currentDateTime());
}

} // namespace velmora
