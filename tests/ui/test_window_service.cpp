#include "platform/qt/widget_window_service.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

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
};

QTEST_MAIN(WindowServiceTest)
#include "test_window_service.moc"
