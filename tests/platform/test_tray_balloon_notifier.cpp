/*
 * Runs the notifier on a recording tray, so no desktop is needed. One case follows a notification
 * from initialise() to the recorded title and body; the other checks that initialise() and
 * permitted() both answer false when the tray is unavailable.
 */
#include "platform/qt/tray_balloon_notifier.h"
#include "recording_tray_service.h"

#include <QTest>

using namespace velmora;

// Windows' notifications: balloons from the tray icon.
class TrayBalloonNotifierTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheTextsAsABalloon()
    {
        test::RecordingTrayService tray;
        tray.setIcon(QStringLiteral("tray.ico"));
        TrayBalloonNotifier notifier(tray);
        QVERIFY(QCoro::waitFor(notifier.initialise()));
        QVERIFY(QCoro::waitFor(notifier.permitted()));

        // The balloon shows plain text, so nothing is escaped.
        const QString title = QStringLiteral("📞 Ana <b>&</b> Ion te-a chemat în Arena");
        const QString body = QStringLiteral("în <i>Sala</i> — ore de liniște, n-a sunat.");
        QVERIFY(QCoro::waitFor(notifier.show({7, title, body, QStringLiteral("{}")})));
        // The list holds one inner list per message, so a second balloon would fail the comparison
        // as surely as a changed text.
        QCOMPARE(tray.messages, QList<QStringList>{QStringList({title, body})});
    }

    void noTrayNoNotifications()
    {
        test::RecordingTrayService tray;
        tray.available = false;
        TrayBalloonNotifier notifier(tray);
        QVERIFY(!QCoro::waitFor(notifier.initialise()));
        QVERIFY(!QCoro::waitFor(notifier.permitted()));
    }
};

QTEST_GUILESS_MAIN(TrayBalloonNotifierTest)
#include "test_tray_balloon_notifier.moc"
