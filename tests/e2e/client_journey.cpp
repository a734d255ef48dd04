/*
 * Drives the program from outside for an end-to-end test: a simulator, a private message bus and a
 * keyring surround it, its log tells what happened, and xdotool supplies the pointer and keys.
 * Output is split into LogLine entries, which awaitLine searches from m_mark on, so a step is not
 * satisfied by a line that an earlier step used up. makeHome comes first, because the other set-up
 * uses its folders, and startKeyring comes before clientEnvironment, which passes on the bus
 * address. Waiting and input helpers return false with m_failure set; stopChildren takes
 * everything down.
 */
#include "client_journey.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <csignal>

// The recorded body is a string that itself holds JSON, so it is parsed a second time. A missing
// body, or one that is not a JSON object, gives an empty object.
QJsonObject bodyOf(const QJsonObject &recorded)
{
    return QJsonDocument::fromJson(recorded.value(QStringLiteral("body")).toString().toUtf8())
        .object();
}

// Headers are recorded as an array of name and value pairs, which keeps duplicates; the first
// match wins. Names compare without case, as HTTP has it, and an absent header gives an empty
// string.
QString headerOf(const QJsonObject &recorded, const QString &name)
{
    for (const QJsonValue &pair : recorded.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray header = pair.toArray();
        if (header.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return header.at(1).toString();
    }
    return {};
}

// Takes one snapshot of parent links from /proc, then walks it breadth first from the root. The
// root itself is not in the result, and processes started after the snapshot are missed.
QList<qint64> descendantsOf(qint64 root)
{
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open; it is then simply left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The command name may hold spaces; the parent id is the second field after it.
        const QByteArray text = stat.readAll();
        // Searching for the last bracket copes with names that hold brackets themselves. From "42
        // (a b) S 7 1" the text after it is "S 7 1", so field 0 is the state and field 1 the
        // parent, 7.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields.at(1).toLongLong(), pid);
    }
    QList<qint64> found;
    QList<qint64> queue{root};
    while (!queue.isEmpty()) {
        const QList<qint64> next = children.values(queue.takeFirst());
        found += next;
        queue += next;
    }
    return found;
}

// The returned pointer stays owned by m_children and is valid until stopChildren clears that list;
// growing the list moves only the owners, not the processes. Starting is asynchronous, so a
// program that cannot run shows up in the caller's wait for output.
QProcess *ClientJourney::startChild(const QString &program, const QStringList &arguments,
                                    const QProcessEnvironment &environment,
                                    QProcess::ProcessChannelMode mode)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(mode);
    process->start(program, arguments);
    m_children.push_back(std::move(process));
    return m_children.back().get();
}

void ClientJourney::startSimulator()
{
    QProcess *sim =
        startChild(QStringLiteral(VELMORA_SIM_PATH),
                   {QStringLiteral("--data-dir"), m_dir->filePath(QStringLiteral("sim"))},
                   QProcessEnvironment::systemEnvironment());
    // The banner has to be a complete line before it is read, or the pattern could be tried on
    // half of it.
    QTRY_VERIFY2_WITH_TIMEOUT(sim->canReadLine(), qPrintable(sim->readAllStandardError()), 20000);
    const QString banner = QString::fromUtf8(sim->readLine()).trimmed();
    // The simulator picks its port and certificate file and tells them only here. A banner ending
    // in ":4433 ca=/tmp/ca.pem" gives port "4433" and path "/tmp/ca.pem".
    static const QRegularExpression pattern(
        QStringLiteral("^velmora-platform-sim https://127\\.0\\.0\\.1:(\\d+) ca=(.+)$"));
    const QRegularExpressionMatch match = pattern.match(banner);
    QVERIFY2(match.hasMatch(), qPrintable(banner));
    m_port = match.captured(1);
    m_caPath = match.captured(2);
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(m_caPath);
    // The client is made to trust exactly one authority. The check macros return from this
    // function on failure, so m_sim is then not set and control() must not be called.
    QCOMPARE(authority.size(), 1);
    m_sim = std::make_unique<SimClient>(authority.first());
}

void ClientJourney::makeHome()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char *folder : {"home/config", "home/data", "home/cache", "run", "sim"})
        QVERIFY(QDir(m_dir->path()).mkpath(QString::fromLatin1(folder)));
    // A runtime directory has to be accessible to its owner alone; programs that use
    // XDG_RUNTIME_DIR may refuse it otherwise.
    QFile::setPermissions(m_dir->filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The receivedMs of each log line and the settling time in click() are measured on this clock,
    // so it has to run before any output is read.
    m_clock.start();
}

// The program keeps its session and remembered accounts in the keyring under its own name; a
// keyring of this test alone keeps other runs and parallel tests out of them.
void ClientJourney::startKeyring()
{
    // The bus stays in the foreground so that the QProcess remains its parent and can end it. It
    // prints its address on descriptor 1, where the next wait reads it.
    QProcess *bus = startChild(QStringLiteral("dbus-daemon"),
                               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")},
                               QProcessEnvironment::systemEnvironment());
    QTRY_VERIFY2_WITH_TIMEOUT(bus->canReadLine(), qPrintable(bus->readAllStandardError()), 20000);
    m_busAddress = QString::fromUtf8(bus->readLine()).trimmed();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    environment.insert(QStringLiteral("HOME"), m_dir->filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       m_dir->filePath(QStringLiteral("home/data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->filePath(QStringLiteral("run")));
    QProcess *keyring = startChild(QStringLiteral("gnome-keyring-daemon"),
                                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                    QStringLiteral("--components=secrets")},
                                   environment);
    keyring->write("velmora-e2e");
    // The daemon reads the unlocking password from its standard input up to the end of the stream,
    // so it would keep waiting if the channel stayed open.
    keyring->closeWriteChannel();
    // Ready once it owns the secrets name; a call before that would start a locked one.
    const auto serving = [this] {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--bus=") + m_busAddress, QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"),
                   QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        ask.waitForFinished(5000);
        return ask.readAllStandardOutput().contains("boolean true");
    };
    // Each try runs dbus-send anew. An ask that fails or times out has no "boolean true" in its
    // output and counts as not ready yet.
    QTRY_VERIFY2_WITH_TIMEOUT(serving(), qPrintable(keyring->readAllStandardError()), 20000);
}

QProcessEnvironment ClientJourney::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir->filePath(QStringLiteral("home"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    // An inherited value would point to the keyring of the surrounding desktop session rather than
    // to the one on the private bus.
    environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    // xdotool can only find and drive X11 windows, so the program must not choose another platform
    // plug-in.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // The journey is followed through debug lines of these categories. Without the rules they
    // could stay silent and the waits run out; without the pattern, readClient could not split
    // them.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules());
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), messagePattern());
    return environment;
}

// A fresh profile has no saved account: the form, with the keyboard in the e-mail field. Done
// once the home has painted; `typedOnce` tells whether the first typing reached the form.
bool ClientJourney::signIn(bool *typedOnce)
{
    // The three lines are awaited in the order the program writes them: each success moves m_mark
    // past its line, so one that came earlier than its predecessor would not be found.
    if (!awaitLine("velmora.journey", "login shown", kStartMs) ||
        !awaitLine("velmora.startup", "window visible", kStartMs) ||
        !awaitLine("velmora.startup", "first frame", kStartMs))
        return false;
    if (!placeOf("login_email")) {
        m_failure = failure(QStringLiteral("the e-mail field on screen"));
        return false;
    }
    if (!bringWindowForward() || !typeCredentials())
        return false;
    // A report that the login error is on screen ends the wait at once, instead of letting a
    // refused sign-in run into the timeout.
    const QList<Expected> refused{{"velmora.automation", "key login_error"}};
    const bool once = awaitLine("velmora.journey", "sign-in pressed", kTypingMs, refused);
    if (typedOnce)
        *typedOnce = once;
    if (!once) {
        qWarning("the typing did not reach the form; clicking the e-mail field and typing again");
        // Moving the mark to the end hides an error reported for the first attempt, which would
        // otherwise fail the second one immediately.
        m_mark = m_lines.size();
        if (!click("login_email") || !typeCredentials() ||
            !awaitLine("velmora.journey", "sign-in pressed", kStepMs, refused))
            return false;
    }
    return awaitLine("velmora.journey", "home painted", kStepMs, refused);
}

void ClientJourney::stopClient()
{
    if (!m_client || m_client->state() == QProcess::NotRunning)
        return;
    // The browser engine's helpers are the program's children; none may outlive the test.
    const QList<qint64> helpers = descendantsOf(m_client->processId());
    m_client->kill();
    m_client->waitForFinished(5000);
    for (qint64 pid : helpers)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

void ClientJourney::readClient()
{
    // Matches the layout set by messagePattern(), so the two must change together. "  1.234
    // velmora.journey login shown" gives the category "velmora.journey" and the message "login
    // shown".
    static const QRegularExpression pattern(QStringLiteral("^\\s*\\d+\\.\\d+ (\\S+) (.*)$"));
    const QByteArray output = m_client->readAll();
    m_output += output;
    // Output arrives in arbitrary pieces. Whatever follows the last newline waits in m_partial for
    // the next read, which also keeps a multi-byte character from being decoded in halves.
    m_partial += output;
    qsizetype end = 0;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        // A Windows program ends its lines with CR LF.
        const QString text = QString::fromUtf8(m_partial.left(end))
                                 .chopped(m_partial.left(end).endsWith('\r') ? 1 : 0);
        m_partial.remove(0, end + 1);
        // The time is when the line was read here, not when the program wrote it. A line without
        // the expected layout keeps an empty category and its whole text, so it still appears in
        // failure logs.
        LogLine line{m_clock.elapsed(), {}, text.toUtf8()};
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch()) {
            line.category = match.captured(1).toUtf8();
            line.message = match.captured(2).toUtf8();
        }
        m_lines.append(line);
    }
}

// Looks through the whole log regardless of m_mark, because the intro ends once and later steps
// still need to know it. The message must match in full here, unlike in next().
bool ClientJourney::introDone() const
{
    return std::any_of(m_lines.cbegin(), m_lines.cend(), [](const LogLine &line) {
        return line.category == "velmora.journey" && line.message == "intro done";
    });
}

// Gives the index of the first match from m_mark on, or -1. The category must be equal but the
// message only has to start with the text: "key login_error" also matches "key login_error 10 20
// 300 40".
qsizetype ClientJourney::next(const QByteArray &category, const QByteArray &message) const
{
    for (qsizetype i = m_mark; i < m_lines.size(); ++i) {
        if (m_lines[i].category == category && m_lines[i].message.startsWith(message))
            return i;
    }
    return -1;
}

// Waits for a line after the previous step's; a failure line or the program's end stops the wait.
bool ClientJourney::awaitLine(const QByteArray &category, const QByteArray &message, int timeoutMs,
                              const QList<Expected> &failures)
{
    const auto failed = [&]() -> std::optional<Expected> {
        for (const Expected &failure : failures) {
            if (next(failure.category, failure.message) >= 0)
                return failure;
        }
        return std::nullopt;
    };
    // A program that has ended writes nothing more, so waiting on would only burn the timeout.
    const auto done = [&] {
        return next(category, message) >= 0 || failed() ||
               m_client->state() == QProcess::NotRunning;
    };
    // The outcome is read again below, to tell why the wait ended.
    [[maybe_unused]] const bool ended = QTest::qWaitFor(done, timeoutMs);
    const QString expected =
        QStringLiteral("%1 %2").arg(QString::fromUtf8(category), QString::fromUtf8(message));
    const qsizetype found = next(category, message);
    const std::optional<Expected> seen = failed();
    // A failure line wins even when the expected line is there too. On success the mark goes just
    // past the match: found at index 7, the next wait starts at 8. On failure it stays, so the log
    // tail can show where the step began.
    if (found >= 0 && !seen) {
        m_mark = found + 1;
        return true;
    }
    if (seen)
        m_failure = failure(expected + QStringLiteral(", but saw ") +
                            QString::fromUtf8(seen->category + ' ' + seen->message));
    else if (m_client->state() == QProcess::NotRunning)
        m_failure = failure(
            expected +
            QStringLiteral(", but the program ended (exit code %1)").arg(m_client->exitCode()));
    else
        m_failure = failure(expected + QStringLiteral(" within %1 s").arg(timeoutMs / 1000));
    return false;
}

// The latest report for a widget, unless it has gone since.
std::optional<QRect> ClientJourney::placeOf(const QByteArray &name, qint64 *reportedMs) const
{
    // Searching backwards finds the newest report first, and the first one that names the widget
    // decides, even if an older one still had a place.
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
        const LogLine &line = m_lines[i];
        if (line.category != "velmora.automation")
            continue;
        const QList<QByteArray> words = line.message.split(' ');
        if (words.size() < 2 || words.at(1) != name)
            continue;
        // A placed widget has six words: a verb, the name, then x, y, width and height. "key
        // login_email 100 200 300 40" gives a rectangle at 100,200 that is 300 wide and 40 high.
        // Any other number of words counts as not on screen.
        if (words.first() == "gone" || words.size() != 6)
            return std::nullopt;
        if (reportedMs)
            *reportedMs = line.receivedMs;
        return QRect(words.at(2).toInt(), words.at(3).toInt(), words.at(4).toInt(),
                     words.at(5).toInt());
    }
    return std::nullopt;
}

// Clicks the centre of a widget once it is on screen and has stopped moving.
bool ClientJourney::click(const QByteArray &name, int timeoutMs)
{
    // A moving widget is reported again and again, so a latest report that has reached the age of
    // kSettledMs means that it has come to rest.
    const auto settled = [&] {
        qint64 reported = 0;
        // The page fades in over the intro and takes the pointer only once it is in.
        return placeOf(name, &reported) && m_clock.elapsed() - reported >= kSettledMs &&
               introDone();
    };
    // The condition gets one last look after the timeout, since a report may have become old
    // enough in the meantime.
    if (!QTest::qWaitFor(settled, timeoutMs) && !settled()) {
        m_failure = failure(QStringLiteral("%1 on screen within %2 s")
                                .arg(QString::fromUtf8(name))
                                .arg(timeoutMs / 1000));
        return false;
    }
    // settled() has just been true and no event has been handled since, so the place still has a
    // value. The 300 by 40 rectangle at 100,200 has its centre at 249,219.
    const QPoint centre = placeOf(name)->center();
    if (!bringWindowForward())
        return false;
    // What the program said before the click cannot be the answer to it.
    m_mark = m_lines.size();
    // A synchronous move waits for the pointer to move, forever when it is there already (a
    // second dialog at the first one's place).
    QProcess location;
    location.start(QStringLiteral("xdotool"),
                   {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    location.waitForFinished(10000);
    // The shell form prints one value per line, such as "X=249". Including the newline in the
    // comparison keeps a wanted 24 from matching 249.
    const QByteArray where = location.readAllStandardOutput();
    if (where.contains("X=" + QByteArray::number(centre.x()) + '\n') &&
        where.contains("Y=" + QByteArray::number(centre.y()) + '\n'))
        return xdotool({QStringLiteral("click"), QStringLiteral("1")});
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                    QString::number(centre.x()), QString::number(centre.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// Succeeds only on a normal exit with code 0. Otherwise m_failure holds the arguments and what the
// tool printed, so callers can just pass the false on.
bool ClientJourney::xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    const bool finished = process.waitForFinished(15000);
    // A call that hangs is killed, so that it cannot send input during a later step.
    if (!finished)
        process.kill();
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    m_failure =
        failure(QStringLiteral("xdotool %1 to succeed; it said: %2")
                    .arg(arguments.join(u' '), QString::fromUtf8(process.readAllStandardError())));
    return false;
}

// The program's visible X windows with their places on screen: the main window, and the tray
// icon once a tray host has taken it in.
QList<std::pair<QString, QRect>> ClientJourney::clientWindows()
{
    QList<std::pair<QString, QRect>> found;
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(m_client->processId())});
    search.waitForFinished(10000);
    const QList<QByteArray> ids = search.readAllStandardOutput().trimmed().split('\n');
    // A search without a match prints nothing, and splitting that still yields one empty entry,
    // which is skipped. The caller then gets an empty list, not an error.
    for (const QByteArray &id : ids) {
        if (id.isEmpty())
            continue;
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"),
                       {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                        QString::fromLatin1(id)});
        geometry.waitForFinished(10000);
        // The tool prints lines such as "WIDTH=800", which are collected by name so that their
        // order does not matter. If the window has gone in the meantime, the missing values read
        // as 0 and give an empty rectangle.
        QHash<QByteArray, int> values;
        for (const QByteArray &line : geometry.readAllStandardOutput().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                values.insert(line.left(equals), line.mid(equals + 1).toInt());
        }
        found.append(
            {QString::fromLatin1(id), QRect(values.value("X"), values.value("Y"),
                                            values.value("WIDTH"), values.value("HEIGHT"))});
    }
    return found;
}

// There is no window manager under Xvfb: raise the window and give it the keyboard, as one would.
bool ClientJourney::bringWindowForward()
{
    std::optional<std::pair<QString, QRect>> main;
    const auto found = [&] {
        // Each try starts over, since a window found earlier may have closed or changed its size.
        main.reset();
        for (const auto &window : clientWindows()) {
            // The largest: a docked tray icon is a window of the program too.
            if (!main || window.second.width() * window.second.height() >
                             main->second.width() * main->second.height())
                main = window;
        }
        // While only the tray icon is up, the largest window is still too narrow, and the wait
        // goes on until the main window appears.
        return main && main->second.width() > kTrayIconMax;
    };
    if (!QTest::qWaitFor(found, 10000) && !found()) {
        m_failure =
            failure(QStringLiteral("a visible window of process %1").arg(m_client->processId()));
        return false;
    }
    // The focus call waits until the window really has the keyboard; keys sent sooner could go
    // elsewhere.
    return xdotool({QStringLiteral("windowraise"), main->first}) &&
           xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main->first});
}

bool ClientJourney::press(const QString &key)
{
    if (!bringWindowForward())
        return false;
    // The mark is set after the window is forward and before the key goes out, so that lines
    // caused by the key count and older ones do not.
    m_mark = m_lines.size();
    return xdotool({QStringLiteral("key"), key});
}

bool ClientJourney::type(const QString &text)
{
    // Types into whatever has the keyboard, without raising the window or moving m_mark; the
    // caller sees to both. The pause of 40 ms between keys gives the program time to take each
    // one.
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

// Return in the e-mail field moves on to the password; Return there signs in. Whatever the fields
// hold is replaced.
bool ClientJourney::typeCredentials()
{
    const QStringList selectAll{QStringLiteral("key"), QStringLiteral("ctrl+a")};
    const QStringList enter{QStringLiteral("key"), QStringLiteral("Return")};
    // The chain stops at the first call that fails, so the password is not typed after a failed
    // move out of the e-mail field.
    return xdotool(selectAll) && type(kEmail) && xdotool(enter) && xdotool(selectAll) &&
           type(kPassword) && xdotool(enter);
}

// Prints the program's latest lines, which QTest would cut short in a failure message, and
// returns what was expected.
QStringList ClientJourney::callStatuses()
{
    // The statuses keep the order of the simulator's answer. An entry without one still adds an
    // empty string, so the list is as long as the simulator's.
    const QJsonObject calls = control(QStringLiteral("calls"));
    QStringList statuses;
    for (const QJsonValue &status : calls.value(QStringLiteral("statuses")).toArray())
        statuses.append(status.toObject().value(QStringLiteral("status")).toString());
    return statuses;
}

QString ClientJourney::failure(const QString &expected) const
{
    QString text = QStringLiteral("expected ") + expected + QStringLiteral("; client log tail:\n");
    // The start is held at 0 when the log is shorter than the tail. The type is spelled out
    // because both arguments of std::max must agree.
    for (qsizetype i = std::max<qsizetype>(0, m_lines.size() - kTailLines); i < m_lines.size();
         ++i) {
        const LogLine &line = m_lines[i];
        // The separator shows where the failed step began. It is absent when the mark lies before
        // the tail, or when nothing was logged after it.
        if (i == m_mark)
            text += QStringLiteral("  ---- this step ----\n");
        text += QStringLiteral("  %1 ms  ").arg(line.receivedMs, 6) +
                QString::fromUtf8(line.category.isEmpty() ? line.message
                                                          : line.category + ' ' + line.message) +
                u'\n';
    }
    qWarning().noquote() << text;
    // The text is handed back unchanged, so that callers can store it in m_failure in the same
    // statement that prints the log.
    return expected;
}

// Needs a completed startSimulator() for the port and the client. A status other than 200 is only
// logged, and the caller gets whatever the reply parses to, so it has to check for the fields it
// needs.
QJsonObject ClientJourney::control(const QString &call)
{
    const SimReply reply =
        m_sim->get(QUrl(QStringLiteral("https://127.0.0.1:%1/_sim/%2").arg(m_port, call)));
    if (reply.status != 200)
        qWarning().noquote() << "simulator control" << call << "answered" << reply.status;
    return reply.json();
}

QJsonObject ClientJourney::recorded(const QString &route)
{
    // The route goes into the query as it is, so an "&" in it would start another parameter.
    return control(QStringLiteral("requests?route=") + route);
}

// The three belong together: m_mark is an index into m_lines and would point past the end of an
// emptied list, and half a line from before would be glued to the next output. m_output is kept.
void ClientJourney::forgetLog()
{
    m_lines.clear();
    m_partial.clear();
    m_mark = 0;
}

void ClientJourney::stopChildren()
{
    // The program goes first, together with its helpers, so that it does not see its services
    // disappear.
    stopClient();
    // Later children may depend on earlier ones, as the keyring does on its bus, so they end in
    // reverse order of their start.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        (*it)->terminate();
        // Also false at once for a child that has already ended, in which case the kill finds
        // nothing to do.
        if (!(*it)->waitForFinished(5000)) {
            (*it)->kill();
            (*it)->waitForFinished(5000);
        }
    }
    m_children.clear();
    m_client = nullptr;
    m_sim.reset();
    forgetLog();
    m_output.clear();
}

// The categories named here are the ones the waits and placeOf() look for; a new one has to be
// enabled here before it can be awaited.
QString ClientJourney::loggingRules()
{
    return QStringLiteral("velmora.startup.debug=true;velmora.journey.debug=true;"
                          "velmora.automation.debug=true");
}

QString ClientJourney::messagePattern()
{
    return QStringLiteral("%{time process} %{category} %{message}");
}

// Returns the new call's id as decimal text, 17 as "17", or an empty array when the simulator does
// not answer 200. In that case the secret is left untouched, so the id has to be checked before
// the secret is used.
QByteArray ClientJourney::queueCall(int sessionId, QString *secret)
{
    const SimReply queued =
        m_sim->post(QUrl(QStringLiteral("https://127.0.0.1:%1/_sim/calls").arg(m_port)),
                    QJsonDocument(QJsonObject{{QStringLiteral("email"), kEmail},
                                              {QStringLiteral("session_id"), sessionId}})
                        .toJson());
    if (queued.status != 200)
        return {};
    if (secret)
        *secret = queued.json().value(QStringLiteral("secret")).toString();
    return QByteArray::number(queued.json().value(QStringLiteral("call_id")).toInteger());
}

// Asks whether a line has appeared at any time since the log was last cleared. Unlike awaitLine it
// neither waits nor looks at m_mark or moves it, so a check in between does not disturb the steps.
bool ClientJourney::seen(const QByteArray &category, const QByteArray &message) const
{
    return std::any_of(m_lines.cbegin(), m_lines.cend(), [&](const LogLine &line) {
        return line.category == category && line.message.startsWith(message);
    });
}
