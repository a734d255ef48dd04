// "Despre și diagnostic" on a real screen stack: the facts, the log's folder, the report on the
// clipboard without the secrets its lines held, and the keyboard's way through the page.
#include "elements/link_row.h"
#include "kit/message_bar.h"
#include "kit/screen_stack.h"
#include "screen_fixture.h"
#include "screens/diagnostics_screen.h"
#include "theme/brand.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>

using namespace velmora;

namespace {

// Wraps a ready state in the task the screen expects. The parameter is taken by value so that the
// coroutine keeps its own copy.
QCoro::Task<DiagnosticsState> stateOf(DiagnosticsState state)
{
    co_return state;
}

// Fixed values, so the tests can compare whole sentences; the log folder is the one part that
// varies.
DiagnosticsState knownState(const QString &logFolder)
{
    DiagnosticsState state;
    state.version = QStringLiteral("2.0.8");
    state.buildNumber = 20008;
    state.system = QStringLiteral("Debian GNU/Linux 12");
    state.platformHost = QStringLiteral("platforma.test");
    state.userName = QStringLiteral("Maria Popescu");
    state.userEmail = QStringLiteral("maria.popescu@velmora.test");
    // Shown as "18.12.2026 09:05:01, reușită, niciun apel": the true becomes "reușită" and the 0
    // becomes "niciun apel".
    state.lastPoll =
        DiagnosticsState::Poll{QDateTime(QDate(2026, 12, 18), QTime(9, 5, 1)), true, 0, {}};
    state.trayHere = true;
    state.autostartOn = true;
    state.microphone = QStringLiteral("Microfon intern");
    state.dictationLanguages = {QStringLiteral("en_US")};
    state.browser = DiagnosticsState::Browser::loaded;
    state.browserModule = QStringLiteral("/usr/lib/velmora/libvelmora_web.so");
    state.logFolder = logFolder;
    return state;
}

} // namespace

// Opens the page on a state made up by the test. The log lines it is given, the number it asks for
// and the folders it opens all pass through members of this class.
class DiagnosticsScreenTest : public QObject, private test::ScreenFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { Brand::apply(Brand::theme()); }

    void init()
    {
        // The same object runs all the tests, so folders opened by an earlier one have to go.
        m_opened.clear();
        show(standIn(QStringLiteral("settings")), {1200, 800});
    }

    void cleanup() { endTest(); }

    void theFactsAndTheLogFolder()
    {
        DiagnosticsScreen *screen = open(knownState(QStringLiteral("/home/maria/logs")));
        // The facts come from a task and may arrive after the page is visible, so the first row is
        // polled for.
        QTRY_VERIFY(row(screen, "Versiunea"));
        QCOMPARE(row(screen, "Versiunea")->subtitle(),
                 QStringLiteral("Velmora 2.0.8, compilarea 20008"));
        QCOMPARE(row(screen, "Contul")->subtitle(),
                 QStringLiteral("Maria Popescu (maria.popescu@velmora.test)"));
        QCOMPARE(row(screen, "Ultima verificare a apelurilor")->subtitle(),
                 QStringLiteral("18.12.2026 09:05:01, reușită, niciun apel"));
        // The facts are read, not pressed.
        QCOMPARE(row(screen, "Contul")->focusPolicy(), Qt::NoFocus);

        auto *folder = screen->findChild<LinkRow *>(QStringLiteral("diagnostics_log_folder"));
        QVERIFY(folder);
        QCOMPARE(folder->subtitle(), QStringLiteral("/home/maria/logs"));
        // The callback only records the path, so no file manager opens.
        folder->click();
        QCOMPARE(m_opened, QStringList({"/home/maria/logs"}));
    }

    void withoutALogThereIsNoFolderToOpen()
    {
        // With an empty folder the row keeps its title but has another subtitle and no object
        // name, which is how the next checks tell it from the one that can be pressed.
        DiagnosticsScreen *screen = open(knownState({}));
        QTRY_VERIFY(row(screen, "Dosarul jurnalului"));
        QVERIFY(!screen->findChild<LinkRow *>(QStringLiteral("diagnostics_log_folder")));
        QCOMPARE(row(screen, "Dosarul jurnalului")->subtitle(),
                 QStringLiteral("fără jurnal pe disc"));
    }

    // Secrets in the lines (as an older version might have written them) never reach the
    // clipboard; the facts and the rest of the lines do.
    void theReportOnTheClipboardHoldsNoSecret()
    {
        // One line for each form a secret can take: JSON fields, an authorization header, a link's
        // parameter and a cookie. The first line holds none and must come through whole.
        m_lines = {
            QStringLiteral("2026-12-18 09:00:00.000 I default: Velmora 2.0.8 started"),
            QStringLiteral(R"(W velmora.api: {"password":"maria2024","token":"tok-123456789"})"),
            QStringLiteral("D qt.network: Authorization: Bearer tok-123456789"),
            QStringLiteral("D browser: https://platforma.test/sso.php?code=ott-987654321"),
            QStringLiteral("D browser: Cookie: velmora_site=ck-555555555"),
            QStringLiteral(R"(D calls: {"call_id":"7","secret":"sec-24681357"})"),
        };
        // Without this the wait below could be satisfied by text left from before.
        QApplication::clipboard()->clear();
        DiagnosticsScreen *screen = open(knownState(QStringLiteral("/home/maria/logs")));
        auto *copy = screen->findChild<QPushButton *>(QStringLiteral("diagnostics_copy"));
        QVERIFY(copy);
        QCOMPARE(copy->text(), QStringLiteral("Copiază raportul"));
        copy->click();
        QTRY_VERIFY(!QApplication::clipboard()->text().isEmpty());
        const QString report = QApplication::clipboard()->text();
        // Looks for the values themselves, since the field names around them may stay.
        for (const char *secret :
             {"maria2024", "tok-123456789", "ott-987654321", "ck-555555555", "sec-24681357"})
            QVERIFY2(!report.contains(QLatin1String(secret)), qPrintable(report));
        QVERIFY(
            report.contains(QStringLiteral("Contul: Maria Popescu (maria.popescu@velmora.test)")));
        QVERIFY(report.contains(QStringLiteral("Velmora 2.0.8 started")));
        // Counts the six lines handed over above; the number the screen asked for is checked next.
        QVERIFY(report.contains(QStringLiteral("Ultimele 6 rânduri din jurnal:")));
        QCOMPARE(m_asked, DiagnosticsScreen::kReportLines);
        auto *bar = m_stack->findChild<MessageBar *>();
        QVERIFY(bar);
        QTRY_COMPARE(bar->currentText(), DiagnosticsScreen::kCopied);
    }

    // From the back button, Tab reaches the copy button in the bar and then the log's folder,
    // and the keys press them.
    void theKeyboardReachesEveryControl()
    {
        DiagnosticsScreen *screen = open(knownState(QStringLiteral("/home/maria/logs")));
        QTRY_VERIFY(screen->findChild<LinkRow *>(QStringLiteral("diagnostics_log_folder")));
        auto *back = screen->findChild<QWidget *>(QStringLiteral("diagnostics_back"));
        QVERIFY(back);
        // Starts the walk at a known control. Each key then goes to whatever has the focus, so
        // every step begins where the last one ended.
        back->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(back->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("diagnostics_copy"));
        // The wait after the key press must see a fresh report.
        QApplication::clipboard()->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(
            QApplication::clipboard()->text().startsWith(QStringLiteral("Velmora: raport")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(),
                 QStringLiteral("diagnostics_log_folder"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(m_opened.size(), 1);
    }

private:
    // Shows the page with callbacks that record into this object. The state is captured by value
    // because callers pass a temporary. It waits until the page is visible but not until the facts
    // are in, which the tests do themselves.
    DiagnosticsScreen *open(const DiagnosticsState &state)
    {
        DiagnosticsScreen::Services services{
            [state] { return stateOf(state); },
            [this](int count) {
                m_asked = count;
                return m_lines;
            },
            [this](const QString &folder) { m_opened.append(folder); },
        };
        auto *screen = new DiagnosticsScreen(std::move(services));
        m_stack->push(screen);
        if (!QTest::qWaitFor([screen] { return screen->isVisible(); }))
            qWarning("the diagnostics did not show");
        return screen;
    }

    // Finds a row by its visible title. It returns null while no such row exists, and this is what
    // the callers poll on.
    static LinkRow *row(QWidget *screen, const char *title)
    {
        const QList<LinkRow *> rows = screen->findChildren<LinkRow *>();
        for (LinkRow *candidate : rows) {
            if (candidate->text() == QLatin1String(title))
                return candidate;
        }
        return nullptr;
    }

    QStringList m_lines;
    QStringList m_opened;
    // The number of lines the screen last asked for.
    int m_asked = 0;
};

QTEST_MAIN(DiagnosticsScreenTest)
#include "test_diagnostics_screen.moc"
