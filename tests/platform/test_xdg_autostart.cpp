/*
 * Checks the autostart entry by writing real files and reading them back as a launcher would. A
 * typical case configures an XdgAutostart on a temporary folder, enables it, then looks at the
 * file and at isActive(). For awkward program paths the Exec line is not compared with an expected
 * spelling: a strict parser undoes its escapes and quotes, and the resulting words must equal the
 * program and arguments given. Other cases edit or block the file between calls, to see that
 * isActive() follows the disk and that failures come back as false.
 */
#include "platform/linux/xdg_autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace velmora;

namespace {

const QString hidden = QStringLiteral("--hidden");

// A file that cannot be opened reads as empty text, the same as an empty file.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Adds at the end, so the text falls into the last group of the entry unless it opens a group of
// its own.
void append(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(text.toUtf8());
}

// Undoes string escapes in one pass from the left: a\sb gives "a b", while a\\sb gives a\sb,
// because the two backslashes are consumed as a pair before the s is seen.
std::optional<QString> unescapedString(const QString &value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            text += value[i];
            continue;
        }
        // A backslash in last place has nothing to escape, and reading value[i] below would run
        // past the end.
        if (++i == value.size())
            return std::nullopt;
        switch (value[i].unicode()) {
        case u's':
            text += u' ';
            break;
        case u'n':
            text += u'\n';
            break;
        case u't':
            text += u'\t';
            break;
        case u'r':
            text += u'\r';
            break;
        case u'\\':
            text += u'\\';
            break;
        default:
            return std::nullopt; // ambiguous: readers differ on what it means
        }
    }
    return text;
}

// The words a launcher hands to the program for an Exec value, read strictly: string escapes,
// then quoting (a quote spans a whole word), then field codes. None when the value breaks a rule.
std::optional<QStringList> launcherWords(const QString &value)
{
    // Escapes come off in two layers, and this must be the first. One backslash in a quoted path
    // is written as four: this call leaves two, and the quote rules below leave one.
    const std::optional<QString> command = unescapedString(value);
    if (!command)
        return std::nullopt;
    // Characters that may not stand outside quotes. The blank is listed too, but the loop treats
    // it as a separator before it looks here.
    constexpr QStringView reserved = u" \t\n\"'\\><~|&;$*?#`()";
    QStringList words;
    QString word;
    bool inWord = false;
    bool inQuotes = false;
    // Set between a closing quote and the next blank; any other character there, as in "a"b, makes
    // the value invalid.
    bool closedQuote = false;
    for (qsizetype i = 0; i < command->size(); ++i) {
        const QChar character = command->at(i);
        if (inQuotes) {
            if (character == u'"') {
                inQuotes = false;
                closedQuote = true;
            } else if (character == u'\\') {
                // Inside quotes a backslash may stand only before these four. Stepping over the
                // escaped character also keeps \" from ending the quote.
                if (++i == command->size() || !QStringView(u"\"`$\\").contains(command->at(i)))
                    return std::nullopt;
                word += command->at(i);
            } else if (character == u'`' || character == u'$') {
                return std::nullopt; // a shell would expand them even inside the quotes
            } else {
                word += character;
            }
        } else if (character == u' ') {
            // Several blanks in a row add no empty words, but an empty pair of quotes does, since
            // the opening quote set inWord.
            if (inWord)
                words.append(word);
            word.clear();
            inWord = closedQuote = false;
        } else if (closedQuote) {
            return std::nullopt;
        } else if (character == u'"' && !inWord) {
            inWord = inQuotes = true;
        } else if (reserved.contains(character)) {
            // A quote that starts in the middle of a word, as in a"b", ends up here as well.
            return std::nullopt;
        } else {
            word += character;
            inWord = true;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (inWord)
        words.append(word);
    // Percent signs are resolved last, word by word, so they cannot affect the splitting: 100%%f
    // becomes 100%f, while 100%f is refused.
    for (QString &expanded : words) {
        QString plain;
        for (qsizetype i = 0; i < expanded.size(); ++i) {
            if (expanded[i] != u'%') {
                plain += expanded[i];
            } else if (i + 1 < expanded.size() && expanded[i + 1] == u'%') {
                plain += u'%';
                ++i;
            } else {
                return std::nullopt; // a field code the launcher would expand
            }
        }
        expanded = plain;
    }
    return words;
}

// Gives the first Exec line with its key still in front, or an empty string when there is none.
QString execLine(const QString &entry)
{
    for (const QString &line : entry.split(u'\n')) {
        if (line.startsWith(QStringLiteral("Exec=")))
            return line;
    }
    return {};
}

} // namespace

// The autostart entry on real files in a config folder of the test's own.
class XdgAutostartTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each case and each data row. emplace() destroys the previous folder object,
    // which deletes its files, so no entry leaks from one row into the next.
    void init()
    {
        m_folder.emplace();
        QVERIFY(m_folder->isValid());
    }

    void firstEnableWritesTheEntry()
    {
        XdgAutostart autostart(m_folder->path());
        autostart.configure(QStringLiteral("Velmora"), QStringLiteral("/opt/velmora/vel_mora"),
                            {hidden});
        const QString path = m_folder->path() + QStringLiteral("/autostart/velmora.desktop");
        QCOMPARE(autostart.entryPath(), path);
        QVERIFY(!autostart.isActive());

        QVERIFY(autostart.enable());
        QVERIFY(autostart.isActive());
        const QStringList lines = readAll(path).split(u'\n', Qt::SkipEmptyParts);
        // value(0) yields an empty string when nothing was written, so the case fails here instead
        // of indexing an empty list.
        QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
        for (const char *line :
             {"Type=Application", "Name=Velmora", "Exec=\"/opt/velmora/vel_mora\" --hidden",
              "X-GNOME-Autostart-enabled=true"})
            QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
    }

    void defaultsToTheUsersConfigFolder()
    {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        // The variable points at the test's folder only while the constructor runs, so the check
        // below holds only if the folder is picked up there and not in configure() or entryPath().
        qputenv("XDG_CONFIG_HOME", m_folder->path().toUtf8());
        XdgAutostart autostart;
        qputenv("XDG_CONFIG_HOME", saved);
        autostart.configure(QStringLiteral("Velmora"), QStringLiteral("/opt/vel_mora"), {});
        QCOMPARE(autostart.entryPath(),
                 m_folder->path() + QStringLiteral("/autostart/velmora.desktop"));
    }

    void execStartsExactlyTheProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << QStringLiteral("/opt/velmora/vel_mora");
        QTest::newRow("blank") << QStringLiteral("/home/ana/My Apps/vel_mora");
        // With its quotes left unescaped, this path would split into three words: /tmp/a, --x and
        // b/vel_mora.
        QTest::newRow("double quote") << QStringLiteral("/tmp/a\" --x \"b/vel_mora");
        QTest::newRow("dollar") << QStringLiteral("/tmp/$(id)$HOME/vel_mora");
        QTest::newRow("backslash") << QStringLiteral("/tmp/a\\b\\\\\"c/vel_mora");
        QTest::newRow("backtick") << QStringLiteral("/tmp/`touch x`/vel_mora");
        QTest::newRow("percent") << QStringLiteral("/tmp/100%f %u %%/vel_mora");
        QTest::newRow("shell") << QStringLiteral("/tmp/it's;rm -rf ~|*?#&<>/vel_mora");
        // Written raw, the line end would cut the Exec value short and put Hidden=true on a line
        // of its own, switching the entry off.
        QTest::newRow("new line") << QStringLiteral("/tmp/a\nHidden=true\n/vel_mora");
        QTest::newRow("tab") << QStringLiteral("/tmp/a\tb/vel_mora");
    }

    void execStartsExactlyTheProgram()
    {
        QFETCH(QString, program);
        XdgAutostart autostart(m_folder->path());
        autostart.configure(QStringLiteral("Velmora"), program, {hidden});
        QVERIFY(autostart.enable());
        QVERIFY(autostart.isActive());

        const QString line = execLine(readAll(autostart.entryPath()));
        QVERIFY2(line.startsWith(QStringLiteral("Exec=\"")), qPrintable(line));
        // Drops the five characters of "Exec=" and keeps the value as it stands in the file,
        // escapes included.
        const std::optional<QStringList> words = launcherWords(line.mid(5));
        QVERIFY2(words.has_value(), qPrintable(line));
        QCOMPARE(*words, QStringList({program, hidden}));
    }

    void switchedOffByTheUser_data()
    {
        QTest::addColumn<QString>("added");
        QTest::addColumn<bool>("active");
        QTest::newRow("hidden") << QStringLiteral("Hidden=true\n") << false;
        QTest::newRow("hidden, blanks") << QStringLiteral("Hidden = true\n") << false;
        QTest::newRow("shown") << QStringLiteral("Hidden=false\n") << true;
        // The same key under a later group header does not concern the entry itself, so it stays
        // active.
        QTest::newRow("other group") << QStringLiteral("[Desktop Action x]\nHidden=true\n") << true;
        // GNOME's start-up settings switch the entry off with their own key.
        QTest::newRow("gnome off") << QStringLiteral("X-GNOME-Autostart-enabled=false\n") << false;
        QTest::newRow("gnome off, blanks")
            << QStringLiteral("X-GNOME-Autostart-enabled = false\n") << false;
        // Values are case-sensitive: False is not a valid way to write true or false, and the
        // entry is expected to count as off.
        QTest::newRow("gnome, unreadable")
            << QStringLiteral("X-GNOME-Autostart-enabled=False\n") << false;
        // enable() has already written this key as true, so the file now holds it three times. The
        // last one decides, and 1 counts as on.
        QTest::newRow("gnome on again")
            << QStringLiteral("X-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-enabled=1\n")
            << true;
        QTest::newRow("gnome, other group")
            << QStringLiteral("[Desktop Action x]\nX-GNOME-Autostart-enabled=false\n") << true;
    }

    void switchedOffByTheUser()
    {
        QFETCH(QString, added);
        QFETCH(bool, active);
        XdgAutostart autostart(m_folder->path());
        autostart.configure(QStringLiteral("Velmora"), QStringLiteral("/opt/vel_mora"), {hidden});
        QVERIFY(autostart.enable());
        append(autostart.entryPath(), added);
        QCOMPARE(autostart.isActive(), active);

        // Enabling again is how the program restores the entry the user switched off.
        QVERIFY(autostart.enable());
        QVERIFY(autostart.isActive());
        // Even a row that was still active must lose its added lines, so enable() has to rewrite
        // the file whatever isActive() says. The search is case-sensitive and does not match
        // --hidden in the Exec line.
        QVERIFY(!readAll(autostart.entryPath()).contains(QStringLiteral("Hidden")));
    }

    void anotherCommandIsNotActive_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("moved") << QStringLiteral("/home/ana/new/vel_mora") << QStringList{hidden};
        QTest::newRow("no switch") << QStringLiteral("/opt/vel_mora") << QStringList{};
    }

    void anotherCommandIsNotActive()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        XdgAutostart before(m_folder->path());
        before.configure(QStringLiteral("Velmora"), QStringLiteral("/opt/vel_mora"), {hidden});
        QVERIFY(before.enable());

        // Both objects share one file, and each compares it with its own command. Enabling one
        // therefore makes the other inactive.
        XdgAutostart now(m_folder->path());
        now.configure(QStringLiteral("Velmora"), program, arguments);
        QVERIFY(!now.isActive());
        QVERIFY(now.enable());
        QVERIFY(now.isActive());
        QVERIFY(!before.isActive());
    }

    void disableRemovesTheEntry()
    {
        XdgAutostart autostart(m_folder->path());
        autostart.configure(QStringLiteral("Velmora"), QStringLiteral("/opt/vel_mora"), {hidden});
        // Removing an entry that does not exist counts as success, both before the first enable()
        // and after a disable().
        QVERIFY(autostart.disable()); // nothing there yet
        QVERIFY(autostart.enable());
        QVERIFY(autostart.disable());
        QVERIFY(!QFile::exists(autostart.entryPath()));
        QVERIFY(!autostart.isActive());
        QVERIFY(autostart.disable());
    }

    // Permissions do not stop root, so the folders are blocked by files and folders in the way.
    void failuresAreReported()
    {
        XdgAutostart autostart(m_folder->path());
        autostart.configure(QStringLiteral("Velmora"), QStringLiteral("/opt/vel_mora"), {hidden});
        // A plain file takes the name of the autostart folder, so the folder cannot be created.
        QFile blocker(m_folder->filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!autostart.enable());
        QVERIFY(!autostart.isActive());

        QVERIFY(blocker.remove());
        // Now a folder takes the name of the entry, with x inside so that it is not empty: no file
        // can be written over it or removed there. The blocking file had to go first, or mkpath()
        // would fail.
        QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("autostart/velmora.desktop/x")));
        QVERIFY(!autostart.enable());
        QVERIFY(!autostart.disable());

        XdgAutostart unconfigured(m_folder->path());
        QVERIFY(!unconfigured.enable());
        QVERIFY(!unconfigured.isActive());
    }

private:
    std::optional<QTemporaryDir> m_folder;
};

QTEST_GUILESS_MAIN(XdgAutostartTest)
#include "test_xdg_autostart.moc"
