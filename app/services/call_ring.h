#pragma once

#include "velmora_core_export.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

namespace velmora {

class DesktopCallService;

// The one call being presented: the window raised and kept on top, the looping sound, the
// dialog with its countdown, and exactly one final status ("accepted", "declined", "missed")
// unless the poll closes it first. Shared ownership keeps it alive while its own steps still
// run after the service has let go of it.
class VELMORA_CORE_EXPORT CallRing : public QObject, public std::enable_shared_from_this<CallRing>
{
    Q_OBJECT

public:
    struct Call
    {
        qint64 callId = 0;
        QString caller;
        int secondsLeft = 45;
        bool quiet = false;
        qint64 sessionId = 0;
        bool test = false;
        QString what;
    };

    static inline const QString kTestAnsweredKey = QStringLiteral("arena_test_answered");
    static inline const QString kTestConfirmation =
        QStringLiteral("✅ Apelul de probă a sunat. Așa te va suna echipa.");

    CallRing(DesktopCallService &service, Call call);
    ~CallRing() override;

    const Call &call() const { return m_call; }
    int secondsLeft() const { return m_secondsLeft; }
    bool isClosed() const { return m_closed; }
    bool hasDialog() const { return !m_dialog.isNull(); }

    // Raises the window and starts the sound (unless quiet), starts the countdown and opens the
    // dialog; completes then, not when the call ends.
    QCoro::Task<> show();
    // One countdown step; the timer calls it every second.
    void tick();
    // Stops everything this ring does, without a reply.
    void close();
    // Ends the call with its final status: close, post, then the follow-up of an answer.
    QCoro::Task<> finish(QString status);

    // The dialog's texts.
    QString title() const;
    QString subtitle() const;
    QString answerLabel() const;
    QString countdownText() const;

signals:
    void secondsLeftChanged(int value);

private:
    QPointer<DesktopCallService> m_service;
    const Call m_call;
    int m_secondsLeft;
    bool m_closed = false;
    bool m_onTop = false;
    QTimer m_countdown;
    QPointer<QObject> m_dialog;
};

} // namespace velmora
