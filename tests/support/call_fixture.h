/*
 * Runs the call services against a simulator while test doubles stand in for screens, sound, tray
 * and window. The doubles write what they are asked to do into one shared log, so a test can check
 * the order of events across them, and their public flags make chosen operations fail. The fixture
 * owns both the doubles and the services, which receive references or plain pointers to them. Call
 * start() first, then signIn() where a session is needed, and stop() before the fixture goes away.
 */
#pragma once

#include "client_fixture.h"
#include "platform/known_folders.h"
#include "platform/ring_sound.h"
#include "platform/tray_service.h"
#include "recording_window_service.h"
#include "services/arena_call_service.h"
#include "services/call_ring.h"
#include "services/call_screens.h"
#include "services/desktop_call_service.h"

#include "sim/platform_simulator.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QStringList>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace velmora::test {

// The screens as the call services see them, without widgets: dialogs are plain objects.
class RecordingCallScreens final : public CallScreens
{
public:
    QStringList *log = nullptr;
    bool screen = true;
    bool stackReady = true;
    // Makes openRingDialog throw before it records anything, so neither the log nor the dialog
    // list changes.
    bool failDialog = false;
    QStringList messages;
    QList<qint64> rooms;
    // What each opened room runs when it closes.
    QList<std::function<void()>> closers;
    // Entries stay after a dialog is closed. The QPointer turns null when its object is deleted,
    // so the destructor's qDeleteAll cannot delete it twice and openDialogs() can tell open from
    // closed.
    QList<QPointer<QObject>> dialogs;
    // Runs inside openArenaRoom, after the room is recorded but before the caller gets its answer.
    std::function<void(qint64)> onRoom;

    explicit RecordingCallScreens(QStringList *sharedLog)
        : log(sharedLog)
    {}
    ~RecordingCallScreens() override { qDeleteAll(dialogs); }

    bool hasScreen() const override { return screen; }
    QPointer<QObject> openRingDialog(CallRing &ring) override
    {
        if (failDialog)
            throw std::runtime_error("no dialog");
        auto *dialog = new QObject;
        // The name carries the call id into the log: call 42 gives "dialog.open 42" and later
        // "dialog.close 42".
        dialog->setObjectName(QString::number(ring.call().callId));
        dialogs.append(dialog);
        note(QStringLiteral("dialog.open ") + dialog->objectName());
        return dialog;
    }
    void closeRingDialog(QObject *handle) override
    {
        // Logged first, because the name is gone once the object is deleted. The handle must not
        // be null.
        note(QStringLiteral("dialog.close ") + handle->objectName());
        delete handle;
    }
    bool showMessage(const QString &text, std::chrono::milliseconds) override
    {
        if (!screen)
            return false;
        messages.append(text);
        return true;
    }
    bool openArenaRoom(qint64 sessionId, std::function<void()> closed) override
    {
        if (!stackReady)
            return false;
        rooms.append(sessionId);
        // Appended together with the session id, so closers[i] belongs to rooms[i]. Nothing here
        // runs it; the test does so to close the room.
        closers.append(std::move(closed));
        note(QStringLiteral("room ") + QString::number(sessionId));
        if (onRoom)
            onRoom(sessionId);
        return true;
    }
    int openDialogs() const
    {
        return int(std::count_if(dialogs.cbegin(), dialogs.cend(),
                                 [](const QPointer<QObject> &d) { return !d.isNull(); }));
    }

private:
    void note(const QString &entry)
    {
        if (log)
            log->append(entry);
    }
};

// The sound as an interface: the real players are tested against a sound server of their own.
class RecordingRingSound final : public RingSound
{
public:
    QStringList *log = nullptr;
    QString playing;
    bool fail = false;

    explicit RecordingRingSound(QStringList *sharedLog)
        : log(sharedLog)
    {}
    bool play(const QString &path) override
    {
        if (fail)
            return false;
        playing = path;
        log->append(QStringLiteral("sound.play"));
        return true;
    }
    void stop() override
    {
        // Only a sound that is playing leaves an entry, so a second stop() in a row logs nothing.
        if (!playing.isEmpty())
            log->append(QStringLiteral("sound.stop"));
        playing.clear();
    }
};

class RecordingTray final : public TrayService
{
public:
    QStringList *log = nullptr;
    bool available = true;
    bool shown = false;
    bool failIcon = false;
    QString icon;
    QString toolTip;
    QList<MenuEntry> menu;

    explicit RecordingTray(QStringList *sharedLog)
        : log(sharedLog)
    {}
    bool isAvailable() const override { return available; }
    // As the real one: an unreadable icon is refused, and without a tray host the icon is still
    // shown (the host takes it in when it starts) though the answer is no.
    bool setIcon(const QString &path) override
    {
        if (failIcon)
            return false;
        icon = path;
        shown = true;
        return available;
    }
    bool setToolTip(const QString &text) override
    {
        toolTip = text;
        return true;
    }
    bool setMenu(const QList<MenuEntry> &entries) override
    {
        menu = entries;
        return true;
    }
    bool isShown() const override { return shown; }
    // Clears only the shown flag: icon, tooltip and menu keep their last values for the test to
    // inspect. Each call is logged, even when no icon was shown.
    void remove() override
    {
        shown = false;
        log->append(QStringLiteral("tray.remove"));
    }
    bool showMessage(const QString &, const QString &) override { return shown && available; }
};

class FolderKnownFolders final : public KnownFolders
{
public:
    QString support;
    QString applicationSupport() const override { return support; }
    QString temporary() const override { return support; }
};

// The call services of one client against a simulator on this machine, with the real session,
// keychain, API client and preferences, and recording stand-ins for the window side.
struct CallFixture
{
    // Declared first and so destroyed last, since the recorders keep its address. For the same
    // reason the fixture must not be moved once started.
    QStringList log;
    ClientFixture client;
    std::unique_ptr<RecordingWindowService> window;
    std::unique_ptr<RecordingCallScreens> screens;
    std::unique_ptr<RecordingRingSound> sound;
    std::unique_ptr<RecordingTray> tray;
    FolderKnownFolders folders;
    // While invalid, as it is by default, the arena service gets the current time. It is read on
    // each call, so a test may set or advance it after start().
    QDateTime clock;
    std::unique_ptr<ArenaCallService> arena;
    std::unique_ptr<DesktopCallService> calls;

    // Builds in dependency order: the client first, then the recorders, then the arena service,
    // which the desktop service takes by reference.
    void start(sim::PlatformSimulator &simulator,
               std::chrono::milliseconds pollInterval = std::chrono::hours(1))
    {
        client.start(simulator.port());
        window = std::make_unique<RecordingWindowService>(&log);
        screens = std::make_unique<RecordingCallScreens>(&log);
        sound = std::make_unique<RecordingRingSound>(&log);
        tray = std::make_unique<RecordingTray>(&log);
        // Needs client.start() to have run, as that creates the temporary directory.
        folders.support = client.dir->filePath(QStringLiteral("support"));
        ArenaCallService::Services arenaServices{
            *client.preferences, *screens, QStringLiteral("127.0.0.1:%1").arg(simulator.port())};
        arenaServices.clock = [this] {
            return clock.isValid() ? clock : QDateTime::currentDateTime();
        };
        arena = std::make_unique<ArenaCallService>(std::move(arenaServices));
        DesktopCallService::Services services{
            *client.api, *client.session, *client.preferences, *window, folders, *arena, *screens};
        // Plain pointers: the fixture keeps ownership, so tray and sound must outlive the service.
        services.tray = tray.get();
        services.sound = sound.get();
        services.pollInterval = pollInterval;
        calls = std::make_unique<DesktopCallService>(std::move(services));
    }

    void signIn(const QString &email, const QString &password)
    {
        // Blocks on an event loop until the login ends; std::nullopt means no error. By default a
        // failed QCOMPARE returns only from this helper, and the calling test runs on.
        QCOMPARE(QCoro::waitFor(client.api->login(email, password, false)), std::nullopt);
    }

    // Ends the polls and waits for every request in flight: a coroutine still waiting for a
    // reply when its client goes away would never end.
    void stop()
    {
        if (calls) {
            calls->quit();
            // The wait processes events, which lets replies arrive and coroutines finish. It ends
            // once no poll is busy and no reply object is left under the API client, or after ten
            // seconds, and teardown follows either way.
            [[maybe_unused]] const bool settled = QTest::qWaitFor(
                [this] {
                    return !calls->pollBusy() &&
                           client.api->findChildren<QNetworkReply *>().isEmpty();
                },
                10000);
        }
        // Goes before the arena service it refers to; the client is cleared last, when neither
        // service is left to use its session.
        calls.reset();
        arena.reset();
        client.clear();
    }
};

} // namespace velmora::test
