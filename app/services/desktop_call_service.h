#pragma once

#include "core/json_text.h"
#include "core/startup.h"
#include "velmora_core_export.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class ApiClient;
class AppVersion;
class ArenaCallService;
class Autostart;
class CallRing;
class CallScreens;
class KnownFolders;
class Preferences;
class RingSound;
class Session;
class TrayService;
class WindowService;

// One call as "me/calls" lists it, after validation.
struct CallRecord
{
    qint64 callId = 0;
    qint64 sessionId = 0;
    QString caller;
    QString what;
    int secondsLeft = 45;
    bool test = false;

    // None when the record has no usable call id; other odd fields take their defaults.
    static std::optional<CallRecord> fromJson(const QJsonObject &record);
    // The records of a "me/calls" answer, in order, skipping those without a usable id; none
    // when the answer is a failure or holds no list ("calls" null or missing is an empty list).
    static std::optional<QList<CallRecord>> listFrom(const QJsonObject &answer);
};

// Keeps the program resident and rings for Arena calls: the main window's options, the tray,
// start with the OS and close-to-tray, the device registration, the call poll and the one ring
// presented at a time. One object lives for the process.
class VELMORA_CORE_EXPORT DesktopCallService : public QObject, public ResidentStart
{
    Q_OBJECT

public:
    struct Services
    {
        ApiClient &api;
        Session &session;
        Preferences &preferences;
        WindowService &window;
        KnownFolders &folders;
        ArenaCallService &arena;
        CallScreens &screens;
        AppVersion *appVersion = nullptr;
        TrayService *tray = nullptr;
        Autostart *autostart = nullptr;
        RingSound *sound = nullptr;
        // The running program, for the start-with-the-OS entry.
        QString executablePath;
        // The folder of the files installed beside the program (the tray icon).
        QString assetFolder;
        std::chrono::milliseconds pollInterval = std::chrono::seconds(4);
    };

    static inline const QString kTrayToolTip =
        QStringLiteral("Velmora — te sună când te cheamă echipa");
    static inline const QString kHideHint = QStringLiteral(
        "Velmora rămâne lângă ceas când închizi fereastra, ca să te poată suna echipa. Ieșirea de "
        "tot: click dreapta pe iconiță → Ieșire.");
    static inline const QString kNoTrayNotice =
        QStringLiteral("Nu există zonă lângă ceas pentru iconița Velmora: fereastra s-a minimizat, "
                       "ca să te poată suna echipa în continuare. Ieșirea de tot: Ctrl+Q.");

    explicit DesktopCallService(Services services, QObject *parent = nullptr);
    ~DesktopCallService() override;

    static bool isHiddenStart(const QStringList &arguments);

    // Window, tray and start-with-the-OS entry, at start.
    QCoro::Task<> initWindow(QStringList arguments) override;
    // Registers the device and, the first time, starts the poll; returns at once.
    void start() override;
    QCoro::Task<> registerDevice();
    QCoro::Task<> poll();
    QCoro::Task<> showWindow();
    // Ends the program: no more polls, no sound, no tray icon, the window destroyed.
    QCoro::Task<> quit();
    // The user signed out or was sent back to the login screen: a ringing call stops, unanswered.
    void endSession();

    // Whether a tray host holds the icon now: closing hides the window there, else minimises it.
    bool trayHere() const;
    bool autostartOn() const;
    // Whether this program may start with the OS at all (a development run may not).
    bool autostartHere() const { return m_services.autostart != nullptr; }
    QCoro::Task<> setAutostart(bool on);

    // Used by the ring.
    QCoro::Task<> reply(qint64 callId, QString status, std::optional<OrderedJson> info = {});
    bool playSound();
    void stopSound();
    void ringClosed(CallRing *ring);

    bool started() const { return m_started; }
    bool polling() const { return m_pollTimer.isActive(); }
    bool pollBusy() const { return m_pollBusy; }
    bool quitting() const { return m_quitting; }
    bool hintPending() const { return m_hintPending; }
    // Moves at every sign-out and forced return to the login screen.
    int sessionEpoch() const { return m_sessionEpoch; }
    // When the calls were last asked for and how that went, for the diagnostics.
    struct PollRecord
    {
        QDateTime at; // invalid before the first answer
        bool succeeded = false;
        int calls = 0;
        QString message; // the server's, when it failed
    };
    PollRecord lastPoll() const { return m_lastPoll; }
    CallRing *currentRing() const { return m_ring.get(); }
    const QSet<qint64> &seen() const { return m_seen; }
    QString soundFilePath() const { return m_soundPath; }
    const Services &services() const { return m_services; }

signals:
    // A ring has been presented (window, sound and dialog as far as they go).
    void ringShown(qint64 callId);
    void ringEnded(qint64 callId);

private:
    QCoro::Task<> pollOnce();
    QCoro::Task<> incoming(CallRecord call);
    QCoro::Task<> onWindowClose();
    void initTray();
    void initAutostart();
    void closeRing();

    Services m_services;
    bool m_started = false;
    bool m_pollBusy = false;
    bool m_quitting = false;
    bool m_hintPending = false;
    bool m_noTrayNoticeShown = false;
    int m_sessionEpoch = 0;
    QTimer m_pollTimer;
    QSet<qint64> m_seen;
    PollRecord m_lastPoll;
    std::shared_ptr<CallRing> m_ring;
    QString m_soundPath;
};

} // namespace velmora
