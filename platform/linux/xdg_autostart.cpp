#include "xdg_autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>

namespace velmora {

namespace {

// Characters that only a quoted word may hold.
constexpr QStringView reservedCharacters = u" \t\n\"'\\><~|&;$*?#`()";

QString quotedWord(const QString &word)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar character : word) {
        if (character == u'"' || character == u'`' || character == u'$' || character == u'\\')
            quoted += u'\\';
        quoted += character;
    }
    return quoted + u'"';
}

QString commandWord(QString word, bool alwaysQuote)
{
    // Field codes are expanded after unquoting, so a literal percent is doubled either way.
    word.replace(u'%', QStringLiteral("%%"));
    bool quote = alwaysQuote || word.isEmpty();
    for (const QChar character : word)
        quote = quote || reservedCharacters.contains(character);
    return quote ? quotedWord(word) : word;
}

// The escapes of a string value, undone by every reader before it looks at the quoting.
QString escapedValue(const QString &value)
{
    QString escaped;
    for (const QChar character : value) {
        switch (character.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += character;
        }
    }
    if (escaped.startsWith(u' '))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

// The raw value of `key` in the [Desktop Entry] group, as written. A key written twice counts
// with its last value, as the session managers' reader takes it.
std::optional<QString> entryValue(const QByteArray &content, QStringView key)
{
    std::optional<QString> value;
    bool inEntryGroup = false;
    for (const QByteArray &rawLine : content.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inEntryGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntryGroup || line.startsWith(u'#') || equals < 0)
            continue;
        if (QStringView(line).first(equals).trimmed() == key)
            value = line.mid(equals + 1).trimmed();
    }
    return value;
}

} // namespace

XdgAutostart::XdgAutostart(QString configFolder)
    : m_configFolder(configFolder.isEmpty()
                         ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         : std::move(configFolder))
{}

void XdgAutostart::configure(const QString &name, const QString &executablePath,
                             const QStringList &arguments)
{
    m_name = name;
    m_exec = execValue(executablePath, arguments);
}

QString XdgAutostart::entryPath() const
{
    if (m_name.isEmpty())
        return {};
    return m_configFolder + QStringLiteral("/autostart/") + m_name.toLower() +
           QStringLiteral(".desktop");
}

QString XdgAutostart::execValue(const QString &program, const QStringList &arguments)
{
    QStringList words{commandWord(program, true)};
    for (const QString &argument : arguments)
        words.append(commandWord(argument, false));
    return escapedValue(words.join(u' '));
}

bool XdgAutostart::isActive() const
{
    if (m_name.isEmpty())
        return false;
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    // GNOME's switch leaves the entry in place and turns this key off; a value it cannot read
    // counts as off there too.
    const std::optional<QString> enabled = entryValue(content, u"X-GNOME-Autostart-enabled");
    return entryValue(content, u"Exec") == m_exec &&
           entryValue(content, u"Hidden") != QStringLiteral("true") &&
           (!enabled || enabled == u"true" || enabled == u"1");
}

bool XdgAutostart::enable()
{
    if (m_name.isEmpty() || m_exec.isEmpty())
        return false;
    if (!QDir().mkpath(m_configFolder + QStringLiteral("/autostart")))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Version=1.5\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(escapedValue(m_name), m_exec);
    // Written whole or not at all: a half-written entry would start nothing at the next sign-in.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entry.toUtf8());
    return file.commit();
}

bool XdgAutostart::disable()
{
    if (m_name.isEmpty())
        return false;
    QFile file(entryPath());
    return !file.exists() || file.remove();
}

} // namespace velmora
