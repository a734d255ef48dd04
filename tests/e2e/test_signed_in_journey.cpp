#include "client_journey.h"
#include "sink_recorder.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

// The real program and the platform simulator as separate processes, driven like a user would:
// keys and clicks through the X server, at the places the program reports for its widgets.
class SignedInJourneyTest : public ClientJourney
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void signInOpenTheQuizComeBackAndSignOut();
    void ringWhileHiddenAnswerIntoTheRoomAndQuitFromTheTray();
    void aTestCallFromTheSettingsRingsAndIsReported();
    void aNewerVersionIsOfferedAfterTheStart();

private:
    void startClient(const QStringList &extraArguments = {});
    bool quitFromTheTray();
    QString storedSecret(const QString &key);
    void checkNothingLeaks(const QStringList &secrets, const QString &report = {});
    // The diagnostics report, copied from the settings as a user would.
    QString copyTheReport();
    // The shared libraries the client has mapped.
    QStringList mappedLibraries() const;
};

void SignedInJourneyTest::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
             "needs an X display (./dev test runs every test under Xvfb)");
    for (const char *tool :
         {"xdotool", "dbus-daemon", "dbus-send", "gnome-keyring-daemon", "secret-tool"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (./dev test installs it)").arg(tool)));
    }
}

void SignedInJourneyTest::init()
{
    makeHome();
}

void SignedInJourneyTest::cleanup()
{
    stopChildren();
    m_dir.reset();
}

void SignedInJourneyTest::signInOpenTheQuizComeBackAndSignOut()
{
    startSimulator();
    startKeyring();
    startClient();
    if (QTest::currentTestFailed())
        return;

    bool typedOnce = false;
    QVERIFY2(signIn(&typedOnce), qPrintable(m_failure));

    const QJsonObject login = recorded(QStringLiteral("auth/login"));
    if (typedOnce)
        QCOMPARE(login.value(QStringLiteral("count")).toInt(), 1);
    const QJsonObject loginBody = bodyOf(login.value(QStringLiteral("last")).toObject());
    QCOMPARE(loginBody.value(QStringLiteral("email")).toString(), kEmail);
    const QString deviceId = loginBody.value(QStringLiteral("device_id")).toString();
    QVERIFY2(!deviceId.isEmpty(), "the sign-in sent no device id");

    // Signed in at home, no page opened yet: neither the browser engine nor a GL driver is in
    // the process; both come with the first page.
    const QStringList early = mappedLibraries();
    QVERIFY2(early.filter(QStringLiteral("WebEngine")).isEmpty(), qPrintable(early.join(' ')));
    QVERIFY2(early.filter(QStringLiteral("_dri.so")).isEmpty(), qPrintable(early.join(' ')));

    // The quiz tab opens the platform's page signed in; the page dictates through the program
    // (however this machine's microphone answers: the call is answered either way).
    const SimReply dictating = m_sim->post(
        QUrl(QStringLiteral("https://127.0.0.1:%1/_sim/inapp-script").arg(m_port)),
        QJsonDocument(
            QJsonObject{{QStringLiteral("script"),
                         QStringLiteral("window.velmora.callHandler('velmora_stt', {lang: "
                                        "'en-US'});")}})
            .toJson());
    QCOMPARE(dictating.status, 200);
    QVERIFY2(click("tab_quiz"), qPrintable(m_failure));
    const qsizetype opened = m_mark;
    QVERIFY2(awaitLine("velmora.journey", "web loaded quiz ok", kWebMs,
                       {{"velmora.journey", "web loaded quiz failed"}}),
             qPrintable(m_failure));
    const qsizetype loaded = m_mark;
    QVERIFY(!mappedLibraries().filter(QStringLiteral("WebEngine")).isEmpty());
    // A quick answer (no microphone) may come before the page reports itself loaded.
    m_mark = opened;
    QVERIFY2(awaitLine("velmora.journey", "dictation answered", kWebMs), qPrintable(m_failure));
    m_mark = std::max(m_mark, loaded);
    const QJsonObject session = recorded(QStringLiteral("auth/web-session"));
    QVERIFY2(session.value(QStringLiteral("count")).toInt() >= 1, "no web session was asked for");
    const QJsonObject sessionRequest = session.value(QStringLiteral("last")).toObject();
    QCOMPARE(bodyOf(sessionRequest).value(QStringLiteral("target")).toString(),
             QStringLiteral("quiz"));
    QVERIFY2(headerOf(sessionRequest, QStringLiteral("Authorization")).size() >
                 QStringLiteral("Bearer ").size(),
             "the web session was asked for without the access token");
    QVERIFY2(recorded(QStringLiteral("/sso.php")).value(QStringLiteral("count")).toInt() >= 1,
             "the page was not opened through the one-time sign-on address");
    const QJsonObject quiz = recorded(QStringLiteral("/web/quiz.php"));
    QVERIFY2(quiz.value(QStringLiteral("count")).toInt() >= 1, "the quiz page was never asked for");
    QVERIFY2(headerOf(quiz.value(QStringLiteral("last")).toObject(), QStringLiteral("Cookie"))
                 .contains(QStringLiteral("velmora_site=")),
             "the quiz page was asked for without the site's session cookie");
    // Without a live site session the simulator sends the page to its sign-in form.
    QCOMPARE(recorded(QStringLiteral("/login.php")).value(QStringLiteral("count")).toInt(), 0);
    // The secrets of this session, looked for everywhere once it has ended: the access token the
    // simulator issued (as the program sent it) and the refresh token the program keeps.
    QStringList secrets{kPassword,
                        headerOf(sessionRequest, QStringLiteral("Authorization")).mid(7)};
    // The one-time code of the sign-on address, and the site's session cookie.
    const QString ssoQuery = recorded(QStringLiteral("/sso.php"))
                                 .value(QStringLiteral("last"))
                                 .toObject()
                                 .value(QStringLiteral("query"))
                                 .toString();
    QVERIFY2(ssoQuery.startsWith(QStringLiteral("code=")), qPrintable(ssoQuery));
    secrets.append(ssoQuery.mid(5).section(u'&', 0, 0));
    const QString cookie =
        headerOf(quiz.value(QStringLiteral("last")).toObject(), QStringLiteral("Cookie"));
    secrets.append(
        cookie.mid(cookie.indexOf(QStringLiteral("velmora_site=")) + 13).section(u';', 0, 0));
    const QString refreshToken = storedSecret(QStringLiteral("refresh_token"));
    QVERIFY2(!refreshToken.isEmpty(), "no refresh token in the keyring");
    secrets.append(refreshToken);

    // The quiz page has no history of its own: back leaves the tab for home, which reloads.
    QVERIFY2(press(QStringLiteral("Escape")), qPrintable(m_failure));
    QVERIFY2(awaitLine("velmora.journey", "home painted", kStepMs), qPrintable(m_failure));
    if (placeOf("web_module_view"))
        QFAIL(qPrintable(failure("the quiz page gone after back")));

    // What support would be sent, copied while signed in; then sign out from the settings page,
    // confirmed in the dialog.
    QVERIFY2(click("home_settings"), qPrintable(m_failure));
    const QString report = copyTheReport();
    QVERIFY2(!report.isEmpty(), qPrintable(m_failure));
    QVERIFY2(report.contains(kEmail), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("web loaded quiz ok")), "the report has no log lines");
    QVERIFY2(click("settings_logout"), qPrintable(m_failure));
    QVERIFY2(click("dialog_yes"), qPrintable(m_failure));
    QVERIFY2(awaitLine("velmora.journey", "login shown", kStepMs), qPrintable(m_failure));

    const QJsonObject logout = recorded(QStringLiteral("auth/logout"));
    QCOMPARE(logout.value(QStringLiteral("count")).toInt(), 1);
    const QJsonArray logouts =
        control(QStringLiteral("logouts")).value(QStringLiteral("logouts")).toArray();
    QCOMPARE(logouts.size(), 1);
    const QJsonObject ended = logouts.first().toObject();
    QCOMPARE(ended.value(QStringLiteral("email")).toString(), kEmail);
    QVERIFY2(!ended.value(QStringLiteral("device_id")).toString().isEmpty(),
             "the sign-out sent no device id");
    QCOMPARE(ended.value(QStringLiteral("device_id")).toString(), deviceId);
    secrets.append(
        headerOf(logout.value(QStringLiteral("last")).toObject(), QStringLiteral("Authorization"))
            .mid(7));

    // Ended the way a user ends it, so that everything it keeps has been written: Ctrl+Q, which
    // needs no tray, asks first.
    QVERIFY2(press(QStringLiteral("ctrl+q")), qPrintable(m_failure));
    QVERIFY2(click("dialog_yes"), qPrintable(m_failure));
    QVERIFY2(m_client->waitForFinished(kStepMs), "Ctrl+Q and its question did not end the program");
    readClient();
    checkNothingLeaks(secrets, report);
}

QString SignedInJourneyTest::copyTheReport()
{
    QGuiApplication::clipboard()->clear();
    if (!click("settings_diagnostics") || !click("diagnostics_copy"))
        return {};
    const auto copied = [] {
        return QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Velmora: raport"));
    };
    if (!QTest::qWaitFor(copied, kStepMs)) {
        m_failure = failure("the report never reached the clipboard");
        return {};
    }
    const QString report = QGuiApplication::clipboard()->text();
    if (!click("diagnostics_back"))
        return {};
    return report;
}

// A secret the program keeps in the test's keyring, read as any program of the session can.
QString SignedInJourneyTest::storedSecret(const QString &key)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    QProcess lookup;
    lookup.setProcessEnvironment(environment);
    lookup.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("lookup"), QStringLiteral("user"), key, QStringLiteral("server"),
                  QStringLiteral("Velmora")});
    if (!lookup.waitForFinished(10000))
        lookup.kill();
    return QString::fromUtf8(lookup.readAllStandardOutput()).trimmed();
}

// No secret in the preferences, in the log on disk, in the browser's files other than its cookie
// store, in anything the program wrote to its output, nor in the report it copied.
void SignedInJourneyTest::checkNothingLeaks(const QStringList &secrets, const QString &report)
{
    for (const QString &secret : secrets)
        QVERIFY2(secret.size() >= 8,
                 qPrintable(QStringLiteral("too short to look for: ") + secret));
    const QString home = m_dir->filePath(QStringLiteral("home"));
    const QString preferences = home + QStringLiteral("/config/Velmora/Velmora.conf");
    const QString profile = home + QStringLiteral("/data/Velmora/Velmora/WebView2");
    QVERIFY2(QFileInfo::exists(preferences), qPrintable(preferences));
    QVERIFY2(QFileInfo(profile).isDir(), qPrintable(profile));

    const QString log = home + QStringLiteral("/data/Velmora/Velmora/logs/velmora.log");
    QVERIFY2(QFileInfo(log).size() > 0, qPrintable(log));
    QStringList files{preferences, log};
    QDirIterator walk(profile, QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString file = walk.next();
        // The site's own session cookie is the cookie store's business.
        if (!walk.fileName().startsWith(QLatin1String("Cookies")))
            files.append(file);
    }
    for (const QString &secret : secrets) {
        const QByteArray bytes = secret.toUtf8();
        for (const QString &path : std::as_const(files)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QVERIFY2(!file.readAll().contains(bytes),
                     qPrintable(QStringLiteral("a secret is in ") + path));
        }
        QVERIFY2(!report.contains(secret), "a secret is in the report");
        QVERIFY2(!m_output.contains(bytes), "a secret is in the program's output");
    }
}

QStringList SignedInJourneyTest::mappedLibraries() const
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_client->processId()));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no maps>")};
    QStringList libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains('/') && line.contains(".so"))
            libraries.append(QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1)));
    }
    libraries.removeDuplicates();
    return libraries;
}

// A right click on the icon next to the clock opens its menu; its last entry quits.
bool SignedInJourneyTest::quitFromTheTray()
{
    // Docked: a small window of the program's, moved into the tray host's panel.
    std::optional<QRect> docked;
    const auto inTray = [&] {
        for (const auto &window : clientWindows()) {
            if (window.second.width() <= kTrayIconMax && window.second.topLeft() != QPoint(0, 0))
                docked = window.second;
        }
        return docked.has_value();
    };
    if (!QTest::qWaitFor(inTray, kStepMs) && !inTray()) {
        m_failure = failure(QStringLiteral("the tray icon docked in the tray host"));
        return false;
    }
    const QPoint icon = docked->center();
    m_mark = m_lines.size();
    if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(icon.x()),
                  QString::number(icon.y()), QStringLiteral("click"), QStringLiteral("3")}) ||
        !awaitLine("velmora.automation", "key tray_menu", kStepMs))
        return false;
    QTest::qWait(kSettledMs);
    const std::optional<QRect> menu = placeOf("tray_menu");
    if (!menu) {
        m_failure = failure(QStringLiteral("the tray menu on screen"));
        return false;
    }
    // The quit entry is the last one, at the menu's foot.
    const QPoint quit(menu->center().x(), menu->bottom() - 12);
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                    QString::number(quit.x()), QString::number(quit.y()), QStringLiteral("click"),
                    QStringLiteral("1")});
}

void SignedInJourneyTest::ringWhileHiddenAnswerIntoTheRoomAndQuitFromTheTray()
{
    using namespace velmora::test;
    int exitCode = -1;
    run(QStringLiteral("pactl"), {QStringLiteral("info")}, &exitCode);
    if (exitCode != 0)
        QSKIP("no PulseAudio server to play into (./dev test starts one with a null sink)");
    const QString sink = run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});

    startSimulator();
    startKeyring();
    startClient();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(signIn(), qPrintable(m_failure));
    // Closing to the tray is not the end: only the tray's quit entry ends the program.
    QVERIFY2(quitFromTheTray(), qPrintable(m_failure));
    QVERIFY2(m_client->waitForFinished(kStepMs), "the tray's quit entry did not end the program");
    QCOMPARE(m_client->exitCode(), 0);

    // As the OS starts it at sign-in: hidden, with the session kept in the keyring.
    forgetLog();
    startClient({QStringLiteral("--hidden")});
    QVERIFY2(awaitLine("velmora.journey", "call polled", kStartMs), qPrintable(m_failure));
    QVERIFY2(!seen("velmora.startup", "window visible"), "a hidden start showed the window");

    SinkRecorder recorder;
    QVERIFY(recorder.start(sink));
    QTest::qWait(300);
    QVERIFY2(recorder.loudest(0, recorder.samples()) < silentRms, "the sink is not quiet");
    QString callSecret;
    const QByteArray callId = queueCall(4127, &callSecret);
    QVERIFY2(!callId.isEmpty(), "the simulator did not queue the call");
    const qsizetype queuedAt = recorder.samples();

    // Within one poll: the window comes up with the dialog, and the ring is heard.
    QVERIFY2(awaitLine("velmora.startup", "window visible", kStepMs), qPrintable(m_failure));
    QVERIFY2(awaitLine("velmora.journey", "ring painted " + callId, kStepMs),
             qPrintable(m_failure));
    QVERIFY2(
        QTest::qWaitFor([&] { return recorder.firstWindow(queuedAt, true).has_value(); }, kStepMs),
        "the ring was not heard on the sound server");

    QVERIFY2(click("ring_answer"), qPrintable(m_failure));
    QVERIFY2(awaitLine("velmora.journey", "ring ended " + callId + " accepted", kStepMs),
             qPrintable(m_failure));
    const qsizetype answeredAt = recorder.samples();
    QVERIFY2(awaitLine("velmora.journey", "web loaded arena_room ok", kWebMs,
                       {{"velmora.journey", "web loaded arena_room failed"}}),
             qPrintable(m_failure));
    QCOMPARE(callStatuses(), QStringList({"delivered", "accepted"}));
    const QJsonObject room = recorded(QStringLiteral("/web/arena_room.php"));
    QVERIFY2(room.value(QStringLiteral("count")).toInt() >= 1,
             "the room's page was never asked for");
    QVERIFY2(headerOf(room.value(QStringLiteral("last")).toObject(), QStringLiteral("Cookie"))
                 .contains(QStringLiteral("velmora_site=")),
             "the room was opened without the site's session");
    // Silence once answered (a short tail may still be on its way out).
    const qsizetype quietFrom = answeredAt + sampleRate / 2;
    QVERIFY(QTest::qWaitFor([&] { return recorder.samples() > quietFrom + sampleRate; }, 10000));
    QCOMPARE_LT(recorder.loudest(quietFrom, sampleRate), silentRms);

    // Out of the room, the report of a session that answered a call; then nothing of the call
    // nor of the session may be in the log, the output or the report.
    QVERIFY2(click("web_close"), qPrintable(m_failure));
    QVERIFY2(click("home_settings"), qPrintable(m_failure));
    const QString report = copyTheReport();
    QVERIFY2(report.contains(kEmail), qPrintable(m_failure + report.left(2000)));
    const QJsonObject polled = recorded(QStringLiteral("me/calls"));
    const QStringList secrets{
        callSecret,
        headerOf(polled.value(QStringLiteral("last")).toObject(), QStringLiteral("Authorization"))
            .mid(7),
        storedSecret(QStringLiteral("refresh_token"))};

    QVERIFY2(quitFromTheTray(), qPrintable(m_failure));
    QVERIFY2(m_client->waitForFinished(kStepMs), "the tray's quit entry did not end the program");
    QCOMPARE(m_client->exitCode(), 0);
    readClient();
    checkNothingLeaks(secrets, report);
    const int polls = recorded(QStringLiteral("me/calls")).value(QStringLiteral("count")).toInt();
    QTest::qWait(5000);
    QCOMPARE(recorded(QStringLiteral("me/calls")).value(QStringLiteral("count")).toInt(), polls);
}

// The test call as a user makes it: from the settings, rung through the poll, answered, and
// reported on the screen as good news.
void SignedInJourneyTest::aTestCallFromTheSettingsRingsAndIsReported()
{
    startSimulator();
    startKeyring();
    startClient();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(signIn(), qPrintable(m_failure));
    const SimReply delay =
        m_sim->post(QUrl(QStringLiteral("https://127.0.0.1:%1/_sim/test-call-delay").arg(m_port)),
                    QByteArray(R"({"seconds":2})"));
    QCOMPARE(delay.status, 200);

    QVERIFY2(click("home_settings"), qPrintable(m_failure));
    QVERIFY2(click("settings_calls"), qPrintable(m_failure));
    QVERIFY2(click("calls_test"), qPrintable(m_failure));
    QVERIFY2(awaitLine("velmora.journey", "ring painted", kStepMs), qPrintable(m_failure));
    QVERIFY2(click("ring_answer"), qPrintable(m_failure));
    QVERIFY2(awaitLine("velmora.journey", "ring ended", kStepMs), qPrintable(m_failure));
    QVERIFY2(awaitLine("velmora.journey", "test call ended good ✅ A sunat după", kStepMs,
                       {{"velmora.journey", "test call ended bad"}}),
             qPrintable(m_failure));
    // The delivery the screen reports is the one the program's own poll sent.
    QCOMPARE(callStatuses().value(0), QStringLiteral("delivered"));
}

// The start-up check asks for the program's version and offers the newer one over the home.
void SignedInJourneyTest::aNewerVersionIsOfferedAfterTheStart()
{
    startSimulator();
    startKeyring();
    const SimReply offer =
        m_sim->post(QUrl(QStringLiteral("https://127.0.0.1:%1/_sim/update/check").arg(m_port)),
                    QByteArray(R"({"installer":true,"version":"2.1.0"})"));
    QCOMPARE(offer.status, 200);
    startClient();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(signIn(), qPrintable(m_failure));
    QVERIFY2(click("update_later"), qPrintable(m_failure));
    QVERIFY2(QTest::qWaitFor([this] { return !placeOf("update_dialog"); }, kStepMs),
             "the offer did not close");
    const QJsonArray checks = control(QStringLiteral("update")).value(u"checks").toArray();
    QCOMPARE(checks.size(), 1);
    const QJsonObject check = checks.first().toObject();
    QCOMPARE(check.value(u"app").toString(), QStringLiteral("velmora"));
    QCOMPARE(check.value(u"current").toString(), QStringLiteral("20008"));
    QCOMPARE(check.value(u"platform").toString(), QStringLiteral("linux"));
}

void SignedInJourneyTest::startClient(const QStringList &extraArguments)
{
    const QProcessEnvironment environment = clientEnvironment();
    // localhost, not the address: the browser engine refuses the certificate for a bare IP.
    m_client = startChild(QStringLiteral(VEL_MORA_PATH),
                          QStringList{QStringLiteral("--platform-host=localhost:") + m_port,
                                      QStringLiteral("--dev-ca=") + m_caPath} +
                              extraArguments,
                          environment, QProcess::MergedChannels);
    connect(m_client, &QProcess::readyRead, this, &SignedInJourneyTest::readClient);
    QVERIFY2(m_client->waitForStarted(10000), qPrintable(m_client->errorString()));
}

// A GUI application: the report the program copies is read from the display's clipboard.
QTEST_MAIN(SignedInJourneyTest)
#include "test_signed_in_journey.moc"
