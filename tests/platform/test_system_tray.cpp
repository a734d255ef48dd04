#include "platform/qt/system_tray_service.h"

#include <QApplication>
#include <QImageReader>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using namespace velmora;

namespace {

QMenu *trayMenu()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"tray_menu")
            return qobject_cast<QMenu *>(widget);
    }
    return nullptr;
}

// The widget that Qt embeds in an XEmbed tray host: the icon as the user sees and clicks it.
QWidget *embeddedIcon()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return widget;
    }
    return nullptr;
}

} // namespace

// The tray icon under a real tray host (trayer on the test display).
class SystemTrayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QImageReader(QStringLiteral(TRAY_ICO)).canRead(), "Qt cannot read tray.ico");
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("No tray host on this display; ./dev test starts trayer");
    }

    void showsTheIconInTheTray()
    {
        SystemTrayService tray;
        QVERIFY(tray.isAvailable());
        QVERIFY(!tray.isShown());
        QVERIFY(tray.setIcon(QStringLiteral(TRAY_ICO)));
        QVERIFY(tray.setToolTip(QStringLiteral("Velmora — te sună când te cheamă echipa")));
        QVERIFY(tray.isShown());
        // The tray host took the icon in: its window is embedded and mapped there.
        QTRY_VERIFY(embeddedIcon() && embeddedIcon()->isVisible());
        QVERIFY(tray.showMessage(QStringLiteral("Velmora"), QStringLiteral("Mesaj")));

        tray.remove();
        QVERIFY(!tray.isShown());
        QVERIFY(!tray.showMessage(QStringLiteral("Velmora"), QStringLiteral("Mesaj")));
    }

    void refusesAnUnreadableIcon()
    {
        SystemTrayService tray;
        QVERIFY(!tray.setIcon(QStringLiteral(TRAY_ICO ".missing")));
        QVERIFY(!tray.isShown());
    }

    void menuHoldsTheEntriesInOrder()
    {
        SystemTrayService tray;
        QVERIFY(tray.setMenu(
            {{QStringLiteral("open"), QStringLiteral("Deschide Velmora")},
             {QString(), QString()},
             {QStringLiteral("quit"), QStringLiteral("Ieșire (nu mai sună apelurile)")}}));
        QMenu *menu = trayMenu();
        QVERIFY(menu);
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->objectName(), QStringLiteral("tray_open"));
        QCOMPARE(actions[0]->text(), QStringLiteral("Deschide Velmora"));
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->objectName(), QStringLiteral("tray_quit"));
        QCOMPARE(actions[2]->text(), QStringLiteral("Ieșire (nu mai sună apelurile)"));

        QSignalSpy chosen(&tray, &TrayService::menuEntryChosen);
        actions[2]->trigger();
        actions[0]->trigger();
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen[0][0].toString(), QStringLiteral("quit"));
        QCOMPARE(chosen[1][0].toString(), QStringLiteral("open"));

        // A new menu replaces the old one whole.
        QVERIFY(tray.setMenu({{QStringLiteral("open"), QStringLiteral("Deschide")}}));
        QTRY_COMPARE(trayMenu()->actions().size(), 1);
    }

    void clicksOnTheIcon()
    {
        SystemTrayService tray;
        QVERIFY(tray.setIcon(QStringLiteral(TRAY_ICO)));
        QVERIFY(tray.setMenu({{QStringLiteral("open"), QStringLiteral("Deschide Velmora")}}));
        QTRY_VERIFY(embeddedIcon() && embeddedIcon()->isVisible());
        QSignalSpy left(&tray, &TrayService::leftClicked);
        QSignalSpy right(&tray, &TrayService::rightClicked);

        QTest::mouseClick(embeddedIcon(), Qt::LeftButton);
        QCOMPARE(left.size(), 1);
        QCOMPARE(right.size(), 0);

        // A right click opens the menu as well as telling the application.
        QTest::mouseClick(embeddedIcon(), Qt::RightButton);
        QCOMPARE(right.size(), 1);
        QCOMPARE(left.size(), 1);
        QTRY_VERIFY(trayMenu()->isVisible());
        trayMenu()->hide();
    }
};

QTEST_MAIN(SystemTrayTest)
#include "test_system_tray.moc"
