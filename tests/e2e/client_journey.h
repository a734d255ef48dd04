#pragma once

#include "sim_client.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

// What the end-to-end journeys share: the platform simulator as a process, the program's log
// read as it comes (its automation trace says where each named widget is), and keys and clicks
// sent through the X server with xdotool, as a user would. A journey starts the program its own
// way (on Linux, or under Wine) and sets m_client.

inline const QString kEmail = QStringLiteral("maria.popescu@velmora.test");
inline const QString kPassword = QStringLiteral("maria2024");

// The browser engine's first start is slow on a loaded machine.
constexpr int kStartMs = 30000;
constexpr int kStepMs = 30000;
constexpr int kTypingMs = 15000;
constexpr int kWebMs = 60000;
// A widget that has not moved for this long is where the program says it is.
constexpr qint64 kSettledMs = 300;
constexpr int kTailLines = 40;
// No window wider than this is the tray icon.
constexpr int kTrayIconMax = 64;

// A line of the program's log: its category and the start of its message.
struct Expected
{
    QByteArray category;
    QByteArray message;
};

struct LogLine
{
    qint64 receivedMs = 0; // on the test's clock
    QByteArray category;   // empty for lines that are not the program's own messages
    QByteArray message;
};

QJsonObject bodyOf(const QJsonObject &recorded);
QString headerOf(const QJsonObject &recorded, const QString &name);
// Every process below the given one, read from /proc.
QList<qint64> descendantsOf(qint64 root);

class ClientJourney : public QObject
{
    Q_OBJECT

protected:
    // A scratch folder with the program's home (config, data, cache), its runtime folder and the
    // simulator's data; the test's clock starts.
    void makeHome();
    void startSimulator();
    // A session bus and an unlocked keyring of the test alone, in the scratch home.
    void startKeyring();
    // The Linux program's environment: the scratch home and bus, the X display, the trace on.
    QProcessEnvironment clientEnvironment() const;
    QProcess *startChild(const QString &program, const QStringList &arguments,
                         const QProcessEnvironment &environment,
                         QProcess::ProcessChannelMode mode = QProcess::SeparateChannels);
    // Kills the program and whatever it started; the other children stay.
    void stopClient();
    // Forgets the program's lines, for the next start.
    void forgetLog();
    // Stops every child, the program first.
    void stopChildren();
    // The environment's rules and pattern that make the program print its trace.
    static QString loggingRules();
    static QString messagePattern();

    // A fresh profile has no saved account: the form, with the keyboard in the e-mail field.
    bool signIn(bool *typedOnce = nullptr);

    void readClient();
    qsizetype next(const QByteArray &category, const QByteArray &message) const;
    // Anywhere in the program's lines since its start.
    bool seen(const QByteArray &category, const QByteArray &message) const;
    bool introDone() const;
    bool awaitLine(const QByteArray &category, const QByteArray &message, int timeoutMs,
                   const QList<Expected> &failures = {});
    std::optional<QRect> placeOf(const QByteArray &name, qint64 *reportedMs = nullptr) const;
    bool click(const QByteArray &name, int timeoutMs = kStepMs);
    bool xdotool(const QStringList &arguments);
    // The program's visible X windows with their places on screen.
    QList<std::pair<QString, QRect>> clientWindows();
    bool bringWindowForward();
    bool press(const QString &key);
    bool type(const QString &text);
    bool typeCredentials();
    QString failure(const QString &expected) const;

    QJsonObject control(const QString &call);
    // A call from the team's instructor to the signed-in child; its id, or empty.
    QByteArray queueCall(int sessionId, QString *secret = nullptr);
    QJsonObject recorded(const QString &route);
    // The statuses the program reported for its calls, in order.
    QStringList callStatuses();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<QProcess>> m_children;
    QProcess *m_client = nullptr;
    QString m_port;
    QString m_caPath;
    QString m_busAddress;
    std::unique_ptr<SimClient> m_sim;

    QElapsedTimer m_clock;
    QByteArray m_partial;
    QByteArray m_output; // everything the program wrote, as it wrote it
    QList<LogLine> m_lines;
    // Where the next step starts looking, so that the steps are seen in order.
    qsizetype m_mark = 0;
    QString m_failure;
};
