/*
 * Opens web module screens on a real screen stack over the simulator's site and checks their
 * titles, closing, history, links to other applications and the loading of the module itself.
 * open() starts a coroutine that waits for the screen's end and then sets the flag in m_closed, so
 * a test acts on the page and watches that flag. Two lists tell by which way an address left the
 * program: the launcher's, and that of m_system, registered with the desktop services. init()
 * empties both and builds a new stack; the stack goes before the site stops.
 */
#include "kit/app_bar.h"
#include "kit/dialog.h"
#include "kit/screen_stack.h"
#include "platform/qt/settings_preferences.h"
#include "screens/web_modules_loader.h"
#include "theme/brand.h"
#include "web/web_module_screen.h"
#include "web/web_module_view.h"
#include "web_fixture.h"
#include "web_page_helpers.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QPushButton>
#include <QWebEngineHistory>

using namespace velmora;
using test::go;
using test::showsPage;

namespace {

// Stands in for the system's handler of one scheme: what the engine opens on its own, without
// going through the view's launcher, ends here.
class SystemHandler : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // Has to be a slot under this name, since the desktop services call it by the text "open".
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// The full-window web module screen on a real screen stack, with the engine and the simulator.
class WebModuleScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Brand::apply(Brand::theme());
        QVERIFY(m_web.start());
        addFramePages();
        // From here on an address of this scheme that reaches the desktop services is recorded in
        // m_system and starts no application.
        QDesktopServices::setUrlHandler(QStringLiteral("zoommtg"), &m_system, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("zoommtg"));
        m_stack.reset();
        m_web.stop();
    }

    void init()
    {
        m_web.launcher.opened.clear();
        m_system.opened.clear();
        m_stack = std::make_unique<ScreenStack>();
        m_stack->resize(1000, 720);
        // A plain page at the bottom, so that the module's screen has something to close back to
        // and a closed screen leaves a page count of 1.
        m_stack->replaceAll(new QWidget);
        m_stack->show();
    }
    void cleanup() { m_stack.reset(); }

    void titles_data()
    {
        // The target travels as a plain int, which Qt Test can store without registration, and
        // titles() casts it back.
        QTest::addColumn<int>("target");
        QTest::addColumn<std::optional<QString>>("callerTitle");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // With no title from the caller the screen shows the target's own one, and the page does
        // not change it.
        QTest::newRow("quiz keeps its title") << int(WebTarget::quiz) << std::optional<QString>()
                                              << QStringLiteral("Quiz") << QStringLiteral("Quiz");
        QTest::newRow("caller's title")
            << int(WebTarget::journal) << std::optional(QStringLiteral("Jurnalul Mariei"))
            << QStringLiteral("Jurnalul Mariei") << QStringLiteral("Jurnalul Mariei");
        // The caller's title serves only until the page brings its own: room 9 ends up as "Sala
        // Arena 9".
        QTest::newRow("arena room from the page")
            << int(WebTarget::arenaRoom) << std::optional(QStringLiteral("Sala live"))
            << QStringLiteral("Sala live") << QStringLiteral("Sala Arena 9");
    }
    void titles()
    {
        QFETCH(int, target);
        QFETCH(std::optional<QString>, callerTitle);
        QFETCH(QString, before);
        QFETCH(QString, after);
        WebModuleScreen &screen = open(WebTarget(WebTarget::Value(target)), 9, callerTitle);
        // Read straight after open(), before the test waits for the page.
        QCOMPARE(screen.titleBar()->title(), before);
        // The page does not exist until the sign-on is done, so it is tested first. The path check
        // then passes over the sign-on address, and the title is compared only after the page has
        // had its chance to change it; otherwise the rows whose title stays would pass too early.
        QTRY_VERIFY_WITH_TIMEOUT(
            screen.view()->page() && screen.view()->progress() >= 1.0 &&
                screen.view()->page()->url().path().startsWith(QLatin1String("/web/")),
            15000);
        QTRY_COMPARE(screen.titleBar()->title(), after);
    }

    // The program's way in: the module loaded from its folder opens pages; cookies deleted
    // while it was not loaded go when it loads; without the module nothing opens, nothing breaks.
    void theProgramReachesPagesThroughTheLoadedModule()
    {
        QTemporaryDir data;
        SettingsPreferences preferences(data.filePath(QStringLiteral("prefs.ini")));
        test::TemporaryFolders folders(data.path());
        const WebModuleServices services{*m_web.sso, m_web.launcher, folders, m_web.host,
                                         m_web.sim.caCertificatePath()};

        // A loader pointed at a folder that holds no module: it has to report nothing loaded and
        // still take the request to delete cookies.
        WebModulesLoader missing(services, preferences, data.path());
        QVERIFY(!missing.modules());
        missing.deleteCookies();
        // The deletion could not be done, so it is noted in the preferences for a later load.
        QVERIFY(preferences.boolean(WebModulesLoader::kCookiesClearPending).value_or(false));

        // Shares the preferences with the loader above, so it finds that note and has to carry it
        // out while loading.
        WebModulesLoader loader(services, preferences, QStringLiteral(VELMORA_WEB_MODULE_DIR));
        WebModules *modules = loader.modules();
        QVERIFY(modules);
        QVERIFY(loader.isLoaded());
        QVERIFY(!preferences.contains(WebModulesLoader::kCookiesClearPending));
        // A second call hands back the module already loaded.
        QCOMPARE(loader.modules(), modules);

        modules->openScreen(*m_stack, WebTarget::quiz, std::nullopt, std::nullopt);
        auto *screen = qobject_cast<WebModuleScreen *>(m_stack->currentPage());
        QVERIFY(screen);
        QVERIFY(showsPage(*screen->view(), QStringLiteral("/web/quiz.php")));
        loader.deleteCookies();
        // With the module loaded the deletion needs no note for later.
        QVERIFY(!preferences.contains(WebModulesLoader::kCookiesClearPending));
        // The pages go before the profile that the loader's modules own.
        m_stack.reset();
    }

    void closeButtonClosesEvenWithHistory()
    {
        WebModuleScreen &screen = open(WebTarget::quiz);
        WebModuleView &view = *screen.view();
        QVERIFY(showsPage(view, QStringLiteral("/web/quiz.php")));
        // Gives the view a page to go back to; the close button must end the screen all the same.
        go(view, m_web.siteUrl(QStringLiteral("/web/links.php")));
        QVERIFY(showsPage(view, QStringLiteral("/web/links.php")));
        QTest::mouseClick(screen.findChild<QAbstractButton *>(QStringLiteral("web_close")),
                          Qt::LeftButton);
        QTRY_VERIFY(*m_closed);
        // Only the plain page from init() is left.
        QCOMPARE(m_stack->pageCount(), 1);
    }

    void backGoesThroughHistoryThenCloses()
    {
        WebModuleScreen &screen = open(WebTarget::study);
        WebModuleView &view = *screen.view();
        QVERIFY(showsPage(view, QStringLiteral("/web/study.php")));
        // The engine skips, going back, pages that were left without a user's gesture.
        QVERIFY(test::click(view, QStringLiteral("links")));
        QVERIFY(showsPage(view, QStringLiteral("/web/links.php")));

        // The first request is spent on the page's history, so the screen has to stay open; the
        // second, with no history left, closes it.
        m_stack->requestBack();
        QVERIFY(showsPage(view, QStringLiteral("/web/study.php")));
        QVERIFY(!*m_closed);
        // Waits for the engine's own word that nothing earlier is left, as the second request
        // depends on it.
        QTRY_VERIFY(!view.page()->history()->canGoBack());
        m_stack->requestBack();
        QTRY_VERIFY(*m_closed);
    }

    void logoutLinkClosesTheScreen()
    {
        WebModuleScreen &screen = open(WebTarget::profile);
        QVERIFY(showsPage(*screen.view(), QStringLiteral("/web/profile.php")));
        // The logout address at the root of the site ends the screen, not just the page.
        go(*screen.view(), m_web.siteUrl(QStringLiteral("/logout.php")));
        QTRY_VERIFY(*m_closed);
    }

    void otherSchemeAsksFirst_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("agreed") << true;
        QTest::newRow("declined") << false;
    }
    void otherSchemeAsksFirst()
    {
        QFETCH(bool, agree);
        WebModuleScreen &screen = open(WebTarget::arena);
        QVERIFY(showsPage(*screen.view(), QStringLiteral("/web/arena.php")));
        QVERIFY(test::click(*screen.view(), QStringLiteral("links")));
        QVERIFY(showsPage(*screen.view(), QStringLiteral("/web/links.php")));
        // Other applications start only from a user's click.
        const QUrl custom(QStringLiteral("zoommtg://join?confno=1"));
        QVERIFY(test::click(*screen.view(), QStringLiteral("custom")));
        answerExternalQuestion(agree, QStringLiteral("web_external_dialog.png"));
        // A failed check inside the helper returns only from the helper, so the test has to stop
        // here by itself.
        if (QTest::currentTestFailed())
            return;
        // Agreeing hands over exactly the clicked address, once; declining hands over nothing.
        // Either way the screen stays open.
        QTRY_COMPARE(m_web.launcher.opened, agree ? QList<QUrl>{custom} : QList<QUrl>{});
        QVERIFY(!*m_closed);
    }

    // A foreign frame inside a platform page: its link to another application is asked about
    // like the page's own, and reaches the system only through the launcher.
    void otherSchemeInAFrameAsksFirst_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("agreed") << true;
        QTest::newRow("declined") << false;
    }
    void otherSchemeInAFrameAsksFirst()
    {
        QFETCH(bool, agree);
        WebModuleScreen &screen = open(WebTarget::arena);
        WebModuleView &view = *screen.view();
        QVERIFY(showsPage(view, QStringLiteral("/web/arena.php")));
        // Starts the counts afresh, so that the single request awaited below belongs to this load
        // of the frame.
        m_web.sim.resetRequests();
        go(view, m_web.siteUrl(QStringLiteral("/web/external-frame.php")));
        QVERIFY(showsPage(view, QStringLiteral("/web/external-frame.php")));
        // showsPage speaks for the outer page; this request shows that the frame has asked for its
        // own.
        QTRY_COMPARE(m_web.sim.requestCount(QStringLiteral("/web/external-link.php")), 1);
        // The link fills the frame: a click in the frame's middle is a user's click on it.
        QVERIFY(test::click(view, QStringLiteral("frame")));
        answerExternalQuestion(agree, QString());
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(m_web.launcher.opened, agree ? QList<QUrl>{kFrameLink} : QList<QUrl>{});
        // Something that must not happen can only be checked after a pause: the engine gets time
        // to open the link by itself, past the launcher.
        QTest::qWait(300);
        QCOMPARE(m_system.opened, QList<QUrl>{});
        QVERIFY(showsPage(view, QStringLiteral("/web/external-frame.php")));
        // A link that leaves for another application must not count as a failed load, even though
        // it was followed inside a frame.
        QCOMPARE(view.error(), std::optional<QString>());
        QVERIFY(!*m_closed);
    }

private:
    // Shared by the page that offers the link and the test that expects it, so the two cannot
    // drift apart.
    static inline const QUrl kFrameLink{QStringLiteral("zoommtg://join?confno=2")};

    // A platform page that embeds a page of another host, whose only content is a link to
    // another application.
    void addFramePages()
    {
        // The page handlers below keep copies of this lambda, because the simulator calls them
        // long after addFramePages() has returned.
        const auto html = [](const QString &body) {
            return sim::HttpResponse::raw(
                200, "text/html; charset=utf-8",
                (QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head>"
                                "<body style=\"margin:0\">") +
                 body + QStringLiteral("</body></html>"))
                    .toUtf8());
        };
        const QString frame =
            m_web.siteUrl(QStringLiteral("/web/external-link.php"), QStringLiteral("127.0.0.1"))
                .toString();
        m_web.sim.addPage(QStringLiteral("/web/external-frame.php"),
                          {{"GET"}, [html, frame](const sim::HttpRequest &) {
                               return html(QStringLiteral("<h1>Cadru</h1><iframe id=\"frame\" "
                                                          "style=\"width:400px;height:200px\" "
                                                          "src=\"%1\"></iframe>")
                                               .arg(frame));
                           }});
        m_web.sim.addPage(QStringLiteral("/web/external-link.php"),
                          {{"GET"}, [html](const sim::HttpRequest &) {
                               // The link is stretched over the whole frame, so a click needs no
                               // exact position.
                               return html(QStringLiteral("<a href=\"%1\" style=\"position:fixed;"
                                                          "inset:0\">Aplicație externă</a>")
                                               .arg(kFrameLink.toString()));
                           }});
    }

    // Waits for the question about another application and answers it; nothing is opened while
    // it is open.
    void answerExternalQuestion(bool agree, const QString &shot)
    {
        QTRY_VERIFY(qobject_cast<AlertDialog *>(m_stack->topRoute()));
        auto *dialog = qobject_cast<AlertDialog *>(m_stack->topRoute());
        QCOMPARE(dialog->title(), QStringLiteral("Deschizi o aplicație externă?"));
        // Both lists must still be empty while the question is open: nothing may start before the
        // answer.
        QVERIFY(m_web.launcher.opened.isEmpty());
        QVERIFY(m_system.opened.isEmpty());
        const QString label = agree ? QStringLiteral("Deschide") : QStringLiteral("Anulează");
        QPushButton *button = nullptr;
        // The button is found by its visible label, so a changed wording in the dialog has to be
        // followed here.
        for (QPushButton *candidate : dialog->findChildren<QPushButton *>()) {
            if (candidate->text() == label)
                button = candidate;
        }
        QVERIFY(button);
        if (!shot.isEmpty())
            grabIfAsked(shot);
        QTest::mouseClick(button, Qt::LeftButton);
        // Returns only when the dialog is gone, so the caller looks at the lists after the answer
        // has been given.
        QTRY_VERIFY(!qobject_cast<AlertDialog *>(m_stack->topRoute()));
    }

    WebModuleScreen &open(WebTarget target, std::optional<qint64> id = {},
                          std::optional<QString> title = {})
    {
        // A flag of each screen's own: an earlier test's screen may report its end late.
        m_closed = std::make_shared<bool>(false);
        // The coroutine runs at once up to its first wait, and by then the new screen is the
        // stack's current page; the lines below rely on that.
        openAndWait(target, id, title, m_closed);
        QWidget *page = m_stack->currentPage();
        return *qobject_cast<WebModuleScreen *>(page);
    }

    // The flag is taken by value: the coroutine keeps its own share, so a late end sets the old
    // flag and not the one that the next open() has put in m_closed.
    QCoro::Task<> openAndWait(WebTarget target, std::optional<qint64> id,
                              std::optional<QString> title, std::shared_ptr<bool> closed)
    {
        ScreenStack &stack = *m_stack;
        // Held in the coroutine's frame, so the context lives for as long as the screen is
        // awaited.
        WebContext context = m_web.context();
        co_await WebModuleScreen::open(stack, context, target, id, title);
        *closed = true;
    }

    // Saves a picture of the whole window only when the environment variable names a folder; a
    // plain run writes nothing.
    void grabIfAsked(const QString &name)
    {
        const QString folder = qEnvironmentVariable("VELMORA_WEB_SHOTS");
        if (!folder.isEmpty())
            m_stack->window()->grab().save(QDir(folder).filePath(name));
    }

    // Declared before the stack, so it is destroyed after it, as the pages need the fixture's
    // browser environment and site.
    test::WebFixture m_web;
    SystemHandler m_system;
    std::unique_ptr<ScreenStack> m_stack;
    std::shared_ptr<bool> m_closed = std::make_shared<bool>(false);
};

QTEST_MAIN(WebModuleScreenTest)
#include "test_web_module_screen.moc"
