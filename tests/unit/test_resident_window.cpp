/*
 * Drives DesktopCallService through the life of its window, with recording doubles in place of the
 * window, the tray and the call screens. startServices builds the doubles and the service; a test
 * then awaits initWindow, emits window or tray signals as the desktop would, and polls with QTRY
 * macros, because the service reacts through the event loop. What the service did is read back
 * from the doubles and from the shared m_app->log. The client and its preferences outlive
 * startServices, so calling it a second time within a test plays a restart of the program.
 */
#include "call_fixture.h"

#include "platform/linux/xdg_autostart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// A file that cannot be opened reads as empty, so a missing autostart entry and one without the
// expected line look the same to the caller.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The window's life in the tray: close to hide, the hint, the tray and its menu, start with the
// OS, quit and the end of the OS session.
class ResidentWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each data row, so the rows of a table
    // do not see each other's window, tray or log.
    void init()
    {
        m_app = std::make_unique<test::CallFixture>();
        // Nothing here talks to the platform.
        m_app->client.start(1);
        // Comes after the client has started, because startServices dereferences the client's api,
        // session and preferences.
        startServices();
    }

    void cleanup()
    {
        // The service was handed references and a tray pointer into the fixture, so it goes before
        // the objects behind them.
        m_app->calls.reset();
        m_app.reset();
    }

    void closeHidesAndTheHintComesOnceWithTheNextShow()
    {
        // initWindow returns a coroutine task; waitFor runs the event loop until it has finished.
        QCoro::waitFor(m_app->calls->initWindow({}));
        emit m_app->window->closeRequested();
        QTRY_VERIFY(!m_app->window->visible);
        // The first close shows nothing, yet the flag in the preferences is already set: the hint
        // counts as used once it is armed, and its text waits for the next show.
        QVERIFY(m_app->screens->messages.isEmpty());
        QCOMPARE(m_app->client.preferences->boolean(QStringLiteral("win_hide_hint_shown")), true);

        QCoro::waitFor(m_app->calls->showWindow());
        QVERIFY(m_app->window->visible);
        QCOMPARE(m_app->screens->messages,
                 QStringList{QStringLiteral("Velmora rămâne lângă ceas când închizi fereastra, ca "
                                            "să te poată suna echipa. Ieșirea de tot: click "
                                            "dreapta pe iconiță → Ieșire.")});
        // A second round of close and show leaves the count at one, so the hint is not armed again
        // within the same run either.
        emit m_app->window->closeRequested();
        QCoro::waitFor(m_app->calls->showWindow());
        QCOMPARE(m_app->screens->messages.size(), 1);

        // After a restart it is never armed again.
        startServices();
        // The screens are new and empty after startServices, but the stored win_hide_hint_shown is
        // still there, and it keeps hintPending false after this close.
        QCoro::waitFor(m_app->calls->initWindow({}));
        emit m_app->window->closeRequested();
        QTRY_VERIFY(!m_app->window->visible);
        QVERIFY(!m_app->calls->hintPending());
    }

    // The hint tells the user to right-click the icon, so a show without a usable tray keeps it
    // pending instead of spending it. The first show below brings no message, the second, with the
    // tray back, brings the full text.
    void theHintWaitsForTheIconItNames()
    {
        QCoro::waitFor(m_app->calls->initWindow({}));
        emit m_app->window->closeRequested();
        QTRY_VERIFY(!m_app->window->visible);
        m_app->tray->available = false;
        QCoro::waitFor(m_app->calls->showWindow());
        QVERIFY(m_app->screens->messages.isEmpty());

        m_app->tray->available = true;
        QCoro::waitFor(m_app->calls->showWindow());
        QCOMPARE(m_app->screens->messages,
                 QStringList{QStringLiteral(
                     "Velmora rămâne lângă ceas când închizi fereastra, ca să te poată suna "
                     "echipa. Ieșirea de tot: click dreapta pe iconiță → Ieșire.")});
    }

    // Each row removes the tray at another moment: no tray object at all, an icon that fails, a
    // host lost after initWindow, or a host missing during initWindow.
    void withoutATrayHostCloseMinimises_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("no tray service") << "none";
        QTest::newRow("the icon could not be set") << "icon";
        QTest::newRow("the tray host went away later") << "gone";
        QTest::newRow("the tray host starts after the program") << "late";
    }

    void withoutATrayHostCloseMinimises()
    {
        QFETCH(QString, how);
        // Has to come before the tray is configured below, because startServices replaces
        // m_app->tray with a new double.
        if (how == QLatin1String("none"))
            startServices(false);
        // The double exists even in the "none" row, where the service got a null pointer, so these
        // fields can be set without a check.
        m_app->tray->failIcon = how == QLatin1String("icon");
        m_app->tray->available = how != QLatin1String("late");
        QCoro::waitFor(m_app->calls->initWindow({}));
        // Switched off after initWindow, so the icon had been set up while a host was there. In
        // the "late" row it was off from the start.
        if (how == QLatin1String("gone"))
            m_app->tray->available = false;
        emit m_app->window->closeRequested();
        // Without an icon to click, a hidden window would be out of reach; the close therefore
        // minimises it and leaves it visible.
        QTRY_VERIFY(m_app->window->minimized);
        QVERIFY(m_app->window->visible);
        emit m_app->window->closeRequested();
        // The log counts one minimise for each close, while the message below appears once for
        // both.
        QTRY_VERIFY(m_app->log.count(QStringLiteral("window.minimize")) == 2);
        QCOMPARE(m_app->screens->messages,
                 QStringList{QStringLiteral(
                     "Nu există zonă lângă ceas pentru iconița Velmora: fereastra s-a minimizat, "
                     "ca să te poată suna echipa în continuare. Ieșirea de tot: Ctrl+Q.")});
        // The hide hint speaks of an icon, so it must not be armed by a close that only minimised.
        QVERIFY(!m_app->calls->hintPending());

        // A tray host that comes (back) is used at the next close, with the icon's menu and clicks.
        if (how == QLatin1String("gone") || how == QLatin1String("late")) {
            // No restart happens here: the same service has to notice the host at the next close.
            // In the "late" row the three menu entries must be there although initWindow ran
            // without a host.
            m_app->tray->available = true;
            emit m_app->window->closeRequested();
            QTRY_VERIFY(!m_app->window->visible);
            QCOMPARE(m_app->tray->menu.size(), 3);
            emit m_app->tray->leftClicked();
            QTRY_VERIFY(m_app->window->visible);
            emit m_app->tray->menuEntryChosen(QStringLiteral("quit"));
            QTRY_VERIFY(m_app->calls->quitting());
        }
    }

    void theTrayAndItsMenu()
    {
        // This argument makes the program start in the tray; the other tests pass an empty list.
        QCoro::waitFor(m_app->calls->initWindow({QStringLiteral("--hidden")}));
        QVERIFY(!m_app->window->visible);
        test::RecordingTray &tray = *m_app->tray;
        // Only the path is compared. The asset folder is an empty temporary directory, so no icon
        // file has to exist.
        QCOMPARE(tray.icon, m_assets.filePath(QStringLiteral("tray.ico")));
        QCOMPARE(tray.toolTip, QStringLiteral("Velmora — te sună când te cheamă echipa"));
        QCOMPARE(tray.menu.size(), 3);
        QCOMPARE(tray.menu[0].key, QStringLiteral("open"));
        QCOMPARE(tray.menu[0].label, QStringLiteral("Deschide Velmora"));
        QVERIFY(tray.menu[1].key.isEmpty());
        QCOMPARE(tray.menu[2].key, QStringLiteral("quit"));
        QCOMPARE(tray.menu[2].label, QStringLiteral("Ieșire (nu mai sună apelurile)"));

        emit tray.leftClicked();
        QTRY_VERIFY(m_app->window->visible);
        // Hidden directly on the double, so that the window becoming visible again can only come
        // from the "open" entry and not from the click before it.
        m_app->window->hide();
        emit tray.menuEntryChosen(QStringLiteral("open"));
        QTRY_VERIFY(m_app->window->visible);
        emit tray.menuEntryChosen(QStringLiteral("quit"));
        // Quitting runs through the event loop. Once the destroy is logged, the quitting flag and
        // the removed tray icon can be checked without polling.
        QTRY_VERIFY(m_app->log.contains(QStringLiteral("window.destroy")));
        QVERIFY(m_app->calls->quitting());
        QVERIFY(!tray.shown);
        // A close that arrives while quitting changes nothing.
        m_app->log.clear();
        // There is no event to poll for when nothing should happen, and a QTRY on the empty log
        // would pass at once. The fixed wait gives a wrong reaction time to reach the log, which
        // was cleared just before.
        emit m_app->window->closeRequested();
        QTest::qWait(50);
        QVERIFY(m_app->log.isEmpty());
    }

    void aMinimisedWindowIsRestored()
    {
        QCoro::waitFor(m_app->calls->initWindow({}));
        // Set directly on the double, and the log is cleared afterwards, so the list below holds
        // the calls of showWindow alone. Their order is part of the check: show, then restore,
        // then focus.
        m_app->window->minimized = true;
        m_app->log.clear();
        QCoro::waitFor(m_app->calls->showWindow());
        QCOMPARE(m_app->log, QStringList({"window.show", "window.restore", "window.focus"}));
    }

    // The end of the OS session takes the quit path and not the close path: the window is
    // destroyed with preventClose off, and it is still marked visible because no hide came first.
    void theEndOfTheSessionQuits()
    {
        QCoro::waitFor(m_app->calls->initWindow({}));
        emit m_app->window->sessionEnding();
        QTRY_VERIFY(m_app->log.contains(QStringLiteral("window.destroy")));
        QVERIFY(!m_app->window->preventClose);
        QVERIFY(m_app->window->visible);
    }

    // "before" describes the entry found on disk, "wish" the stored preference (an invalid
    // QVariant means none was stored), and "active" the state expected after the start. Without a
    // stored wish the result is on, even where the entry had been switched off or points
    // elsewhere.
    void startWithTheOs_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QVariant>("wish");
        QTest::addColumn<bool>("active");
        QTest::newRow("first launch") << "" << QVariant() << true;
        QTest::newRow("switched off by the user") << "hidden" << QVariant() << true;
        QTest::newRow("the program moved") << "moved" << QVariant() << true;
        QTest::newRow("turned off in the settings") << "present" << QVariant(false) << false;
        QTest::newRow("turned off, nothing there") << "" << QVariant(false) << false;
    }

    void startWithTheOs()
    {
        QFETCH(QString, before);
        QFETCH(QVariant, wish);
        QFETCH(bool, active);
        QTemporaryDir config;
        // This object and "earlier" below work on the same folder, so the service finds what a
        // previous run left there.
        XdgAutostart autostart(config.path());
        const QString program = QStringLiteral("/opt/Velmora Apps/vel_mora");
        if (!before.isEmpty()) {
            XdgAutostart earlier(config.path());
            earlier.configure(QStringLiteral("Velmora"),
                              before == QLatin1String("moved") ? QStringLiteral("/old/vel_mora")
                                                               : program,
                              {QStringLiteral("--hidden")});
            QVERIFY(earlier.enable());
            if (before == QLatin1String("hidden")) {
                // Hidden=true is how a desktop entry is marked as switched off. It is appended
                // after enable has written the entry, so the rest of the file stays as a real one.
                QFile file(earlier.entryPath());
                QVERIFY(file.open(QIODevice::Append));
                file.write("Hidden=true\n");
            }
        }
        // An invalid wish leaves the key unset, which differs from storing false. The value must
        // be there before initWindow, which brings the entry in line with it.
        if (wish.isValid())
            m_app->client.preferences->setBoolean(QStringLiteral("win_autostart"), wish.toBool());
        startServices(true, &autostart, program);
        QCoro::waitFor(m_app->calls->initWindow({}));
        QCOMPARE(m_app->calls->autostartOn(), active);
        const QByteArray entry = readAll(autostart.entryPath());
        // The path contains a space, so it must stand in quotes, with the argument outside them.
        // In the "moved" row the line proves that the old path was replaced; in the two "off" rows
        // it must be missing.
        QCOMPARE(entry.contains("Exec=\"/opt/Velmora Apps/vel_mora\" --hidden\n"), active);
        QVERIFY(!entry.contains("Hidden=true"));

        // The settings switch: stored, and applied at once.
        QCoro::waitFor(m_app->calls->setAutostart(!active));
        QCOMPARE(m_app->client.preferences->boolean(QStringLiteral("win_autostart")), !active);
        QCOMPARE(m_app->calls->autostartOn(), !active);
    }

private:
    void startServices(bool withTray = true, Autostart *autostart = nullptr,
                       const QString &program = {})
    {
        // The service and the arena go first, because the window, screens and tray they refer to
        // are replaced next. The client, the folders and the log are kept.
        m_app->calls.reset();
        m_app->arena.reset();
        m_app->window = std::make_unique<test::RecordingWindowService>(&m_app->log);
        m_app->screens = std::make_unique<test::RecordingCallScreens>(&m_app->log);
        m_app->tray = std::make_unique<test::RecordingTray>(&m_app->log);
        m_app->arena = std::make_unique<ArenaCallService>(ArenaCallService::Services{
            *m_app->client.preferences, *m_app->screens, QStringLiteral("127.0.0.1:1")});
        DesktopCallService::Services services{
            *m_app->client.api, *m_app->client.session, *m_app->client.preferences,
            *m_app->window,     m_app->folders,         *m_app->arena,
            *m_app->screens};
        // A null tray means the platform offers none. The double is built all the same, for the
        // tests that set its fields.
        services.tray = withTray ? m_app->tray.get() : nullptr;
        services.autostart = autostart;
        services.executablePath = program;
        services.assetFolder = m_assets.path();
        m_app->calls = std::make_unique<DesktopCallService>(std::move(services));
    }

    // Created once for the whole class and left empty; the tests need only its path.
    QTemporaryDir m_assets;
    std::unique_ptr<test::CallFixture> m_app;
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ResidentWindowTest)
#include "test_resident_window.moc"
