/*
 * Cleans a page title with two regular expressions, first the host at the end and then the prefix
 * at the start, before judging what remains.
 */
#include "web_title.h"

#include <QRegularExpression>

namespace velmora {

std::optional<QString> cleanArenaTitle(const QString &title, const QString &platformHost)
{
    // The host is escaped so that its dots match only dots.
    const QRegularExpression siteSuffix(QStringLiteral("\\s*[—-]\\s*") +
                                            QRegularExpression::escape(platformHost) +
                                            QStringLiteral("\\s*$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression arenaPrefix(QStringLiteral("^Arena\\s*[—-]\\s*"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    QString clean = title;
    clean.remove(siteSuffix);
    clean = clean.trimmed();
    // The prefix needs its dash: "Arena — host" has become "Arena" by now and stays so.
    clean.remove(arenaPrefix);
    clean = clean.trimmed();
    if (clean.isEmpty() || clean.startsWith(QLatin1String("http")) ||
        clean.contains(platformHost + QLatin1Char('/')))
        return std::nullopt;
    return clean;
}

} // namespace velmora
