#include "platform/qt/widget_window_service.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface.h>

using namespace velmora;

// The real window service over a real top-level widget (offscreen platform).
class WindowServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void optionsLeaveMaximisedAndCentre()
    {
        QWidget window;
        WidgetWindowService service(&window);
        window.setWindowState(Qt::WindowMaximized);
        service.applyOptions({QSize(800, 600), QSize(420, 560), true, QStringLiteral("Velmora")});
        QCOMPARE(window.windowState(), Qt::WindowNoState);
        QCOMPARE(window.size(), QSize(800, 600));
        QCOMPARE(window.minimumSize(), QSize(420, 560));
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora"));
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY((window.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    }

    void showWaitsForTheFirstScreen()
    {
        QWidget window;
        WidgetWindowService service(&window);
        service.show();
        QVERIFY(!window.isVisible());
        // A later start asks to come forward before there is anything to show: nothing happens.
        service.bringToFront();
        QVERIFY(!window.isVisible());
        service.openShowGate();
        QVERIFY(window.isVisible());
    }

    void hiddenStartStaysHiddenUntilBroughtForward()
    {
        QWidget window;
        WidgetWindowService service(&window);
        service.openShowGate();
        QVERIFY(!window.isVisible());
        window.show();
        window.showMinimized();
        service.hide();
        service.bringToFront();
        QVERIFY(window.isVisible());
        QVERIFY(!service.isMinimized());
    }

    void closeIsInterceptedWhileAsked()
    {
        QWidget window;
        WidgetWindowService service(&window);
        service.openShowGate();
        service.show();
        QSignalSpy closes(&service, &WindowService::closeRequested);
        service.setPreventClose(true);
        QVERIFY(!window.close());
        QCOMPARE(closes.count(), 1);
        QVERIFY(window.isVisible());
        service.setPreventClose(false);
        QVERIFY(window.close());
        QCOMPARE(closes.count(), 1);
    }

    // Last: the end below closes every window of the test.
    void onlyTheEndOfTheSessionEndsTheProgram()
    {
        QWidget window;
        WidgetWindowService service(&window);
        service.openShowGate();
        service.show();
        service.setPreventClose(true);
        QSignalSpy closes(&service, &WindowService::closeRequested);
        QSignalSpy ending(&service, &WindowService::sessionEnding);

        // The session manager asks first; the user may still cancel the sign-out.
        QGuiApplicationPrivate::instance()->commitData();
        QCOMPARE(ending.count(), 0);
        QVERIFY(window.isVisible());

        // The end closes every window: this close is let through, and ends the program.
        QVERIFY(QWindowSystemInterface::handleApplicationTermination<
                QWindowSystemInterface::SynchronousDelivery>());
        QVERIFY(!window.isVisible());
        QCOMPARE(ending.count(), 1);
        QCOMPARE(closes.count(), 0);

        // The end of the event loop, as Windows ends a session, ends it as well.
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
        QCOMPARE(ending.count(), 2);
    }
};

QTEST_MAIN(WindowServiceTest)
#include "test_window_service.moc"
