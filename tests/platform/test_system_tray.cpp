#include "platform/qt/system_tray_service.h"

#include <QApplication>
#include <QImageReader>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

// An X display of the test's own, so that a case can start the tray host after the icon; the
// display number is on DISPLAY afterwards. Returns Xvfb's process id, or 0.
pid_t startDisplay()
{
    int ends[2];
    if (pipe(ends) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        const std::string fd = std::to_string(ends[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
               "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    // Xvfb writes the number and a line end once it accepts clients.
    QByteArray number;
    char character = 0;
    while (pid > 0 && read(ends[0], &character, 1) == 1 && character != '\n')
        number += character;
    close(ends[0]);
    if (number.isEmpty())
        return 0;
    setenv("DISPLAY", (":" + number).constData(), 1);
    return pid;
}

} // namespace

// The tray icon under a real tray host: trayer, started by the test on its own display.
class SystemTrayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QImageReader(QStringLiteral(TRAY_ICO)).canRead(), "Qt cannot read tray.ico");
    }

    void init()
    {
        if (qstrcmp(QTest::currentTestFunction(), "anIconShownBeforeTheHostIsTakenInLater") != 0)
            startHost();
    }

    void cleanupTestCase()
    {
        m_host.kill();
        m_host.waitForFinished();
    }

    // A start at sign-in can come before the panel: the icon waits, then works as any other.
    void anIconShownBeforeTheHostIsTakenInLater()
    {
        SystemTrayService tray;
        QVERIFY(!tray.isAvailable());
        QVERIFY(!tray.setIcon(QStringLiteral(TRAY_ICO)));
        QVERIFY(tray.isShown());
        QVERIFY(tray.setMenu({{QStringLiteral("open"), QStringLiteral("Deschide Velmora")}}));

        startHost();
        QVERIFY(tray.isAvailable());
        QTRY_VERIFY(embeddedIcon() && embeddedIcon()->isVisible());
        QSignalSpy left(&tray, &TrayService::leftClicked);
        QTest::mouseClick(embeddedIcon(), Qt::LeftButton);
        QCOMPARE(left.size(), 1);
        QTest::mouseClick(embeddedIcon(), Qt::RightButton);
        QTRY_VERIFY(trayMenu()->isVisible());
        QCOMPARE(trayMenu()->actions().value(0)->text(), QStringLiteral("Deschide Velmora"));
        trayMenu()->hide();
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

private:
    void startHost()
    {
        if (m_host.state() != QProcess::NotRunning)
            return;
        m_host.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"),
                      QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                      QStringLiteral("--transparent"), QStringLiteral("false")});
        QVERIFY2(m_host.waitForStarted(), "trayer is not installed; ./dev test installs it");
        QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    }

    QProcess m_host;
};

int main(int argc, char **argv)
{
    const pid_t display = startDisplay();
    if (display == 0) {
        qCritical("Xvfb could not start; ./dev test installs it");
        return 1;
    }
    int result = 0;
    {
        QApplication application(argc, argv);
        SystemTrayTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    kill(display, SIGTERM);
    waitpid(display, nullptr, 0);
    return result;
}

#include "test_system_tray.moc"
