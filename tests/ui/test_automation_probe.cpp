/*
 * Checks what the log says about widgets that are replaced within one turn of the event loop.
 * Twenty named widgets are hidden while twenty new ones of the same names are shown, and the last
 * report about each name must start with "key ". A message handler gathers the reports in a shared
 * list, which the test clears before the rebuild and searches afterwards.
 */
#include "automation_probe.h"

#include <QLoggingCategory>
#include <QTest>
#include <QWidget>

using namespace velmora;

namespace {

// Global because a Qt message handler is a plain function and can't carry state of its own.
QStringList reports;

void keep(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "velmora.automation") == 0)
        reports.append(message);
}

} // namespace

// What an outside driver reads to find widgets by name.
class AutomationProbeTest : public QObject
{
    Q_OBJECT

private slots:
    void aNameRebuiltInOneTurnEndsWhereItShows()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.automation.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(keep);
        AutomationProbe probe;
        QWidget window;
        window.resize(300, 300);
        QList<QWidget *> old;
        for (int i = 0; i < 20; ++i) {
            auto *widget = new QWidget(&window);
            widget->setObjectName(QStringLiteral("item_%1").arg(i));
            old.append(widget);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Lets the reports of the first showing arrive, so that the clear below drops them.
        QTest::qWait(20);

        // A page rebuilt in one pass: the old widgets hide, new ones of the same names show.
        reports.clear();
        for (int i = 0; i < 20; ++i) {
            old.at(i)->hide();
            auto *widget = new QWidget(&window);
            widget->setObjectName(QStringLiteral("item_%1").arg(i));
            widget->setGeometry(10, 10, 50, 20);
            widget->show();
        }
        QTRY_VERIFY(!reports.isEmpty());
        QTest::qWait(20);
        qInstallMessageHandler(previous);
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("item_%1").arg(i);
            QString last;
            for (const QString &report : std::as_const(reports)) {
                // Compares the whole second field, so item_1 doesn't pick up lines about item_10.
                if (report.section(u' ', 1, 1) == name)
                    last = report;
            }
            QVERIFY2(last.startsWith(QStringLiteral("key ")), qPrintable(name + ": " + last));
        }
    }
};

QTEST_MAIN(AutomationProbeTest)
#include "test_automation_probe.moc"
