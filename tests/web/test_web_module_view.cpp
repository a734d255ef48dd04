/*
 * Runs WebModuleView with the real engine against the simulator's HTTPS site: sign-on, in-app
 * styles and scripts, navigation rules, errors, storage, downloads, permissions and named
 * handlers. open() builds the view in m_view with callbacks that fill m_titles and count
 * m_logouts, while the launcher records handed-over addresses and the simulator counts requests;
 * init() clears all of these, so tests can compare absolute numbers. Navigation is asynchronous,
 * so a test waits with showsPage before its next step. The view is destroyed after each test,
 * before the site stops.
 */
#include "core/script_handlers.h"
#include "elements/empty_state.h"
#include "web/load_bar.h"
#include "web/web_module_view.h"
#include "web_fixture.h"
#include "web_page_helpers.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

using namespace velmora;
using test::click;
using test::evaluate;
using test::go;
using test::showsPage;

namespace {
// One text covers both an unreachable address and a refused certificate, and the tests for the two
// compare with it.
const QString kLoadError = QStringLiteral("Pagina nu s-a putut încărca. Verifică internetul.");
// Requests to this route tell how many times a view has signed on.
const QString kSignOnRoute = QStringLiteral("auth/web-session");
} // namespace

// The web module view with the real engine against the simulator's site over HTTPS.
class WebModuleViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_web.start()); }
    void cleanupTestCase()
    {
        m_view.reset();
        m_web.stop();
    }

    void init()
    {
        m_web.launcher.opened.clear();
        // Counts start at zero in each test, so the first sign-on of a view is request number 1.
        m_web.sim.resetRequests();
        m_logouts = 0;
        m_titles.clear();
    }
    void cleanup() { m_view.reset(); }

    void opensSignedIn_data()
    {
        QTest::addColumn<bool>("asScreen");
        QTest::newRow("tab") << false;
        QTest::newRow("screen") << true;
    }
    void opensSignedIn()
    {
        QFETCH(bool, asScreen);
        WebModuleView &view = open(WebTarget::arenaRoom, 42, asScreen);
        QVERIFY(showsPage(view, QStringLiteral("/web/arena_room.php")));
        QCOMPARE(view.page()->url().query(), QStringLiteral("id=42"));
        // The view starts at the single sign-on address with its code, and the site then leads it
        // to the target page checked above.
        QVERIFY(view.initialUrl()->contains(QLatin1String("/sso.php?code=")));
        QVERIFY(!view.loadBar()->isVisible());
        // A guarded pointer: it turns null should the view drop its page during one of the waits
        // below.
        QPointer<QWebEnginePage> page = view.page();
        QTRY_COMPARE(evaluate(page, QStringLiteral("document.getElementById('target')"
                                                   ".textContent")),
                     QVariant(QStringLiteral("arena_room")));
        const QString classes = QStringLiteral("document.documentElement.className");
        QTRY_VERIFY(evaluate(page, classes).toString().contains(QLatin1String("velmora-app")));
        // Tab and screen share the class velmora-app; only a screen carries velmora-screen as
        // well.
        QCOMPARE(evaluate(page, classes).toString().contains(QLatin1String("velmora-screen")),
                 asScreen);
        QCOMPARE(evaluate(page, QStringLiteral("window.VELMORA_STT === true && "
                                               "window.VELMORA_RINGS === true")),
                 QVariant(true));
        // The expected ending begins with a space, as the program's marks are added after the
        // engine's own text.
        QVERIFY(evaluate(page, QStringLiteral("navigator.userAgent"))
                    .toString()
                    .endsWith(QLatin1String(" VelmoraApp/2.0 VelmoraWindows")));
        QVERIFY(!m_titles.isEmpty());
        // The logout link is hidden, the marked login link is not, the plain one is invisible.
        go(view, m_web.siteUrl(QStringLiteral("/web/links.php")));
        QVERIFY(showsPage(view, QStringLiteral("/web/links.php")));
        // Three computed styles joined into one text: the logout link's display, then the
        // visibility of the plain and of the marked login link.
        QTRY_COMPARE(evaluate(page, QStringLiteral("[getComputedStyle(document.getElementById("
                                                   "'logout')).display, getComputedStyle("
                                                   "document.getElementById('login')).visibility,"
                                                   " getComputedStyle(document.getElementById("
                                                   "'login-marked')).visibility].join()")),
                     QVariant(QStringLiteral("none,hidden,visible")));
    }

    void dailyAssetsOncePerDocument()
    {
        WebModuleView &view = open(WebTarget::quiz);
        QVERIFY(showsPage(view, QStringLiteral("/web/quiz.php")));
        QWebEnginePage *page = view.page();
        // The first ten characters of the ISO text are the date alone, taken in UTC; the
        // stylesheet's address carries it as its d parameter, so the address changes once a day.
        const QString day = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).left(10);
        QTRY_COMPARE(evaluate(page, QStringLiteral("window.VELMORA_APP_JS_RUNS")), QVariant(1));
        QCOMPARE(evaluate(page, QStringLiteral("document.getElementById('velmora-app-css')"
                                               ".getAttribute('href')")),
                 QVariant(QStringLiteral("/assets/inapp/velmora-app.css?d=") + day));
        // The same script once more, now that the document has loaded.
        const QWebEngineScript script =
            page->scripts().find(QStringLiteral("velmora-in-app")).at(0);
        // Runs the injected script a second time in the same document, where it has to notice that
        // its assets are already there.
        evaluate(page, script.sourceCode());
        // A script element added by mistake would load only after a moment, so the counts are read
        // after a pause.
        QTest::qWait(300);
        // The selector matches stylesheet and script together, so 2 means one of each.
        QCOMPARE(evaluate(page, QStringLiteral("document.querySelectorAll('#velmora-app-css, "
                                               "script[src^=\"/assets/inapp/\"]').length")),
                 QVariant(2));
        QCOMPARE(evaluate(page, QStringLiteral("window.VELMORA_APP_JS_RUNS")), QVariant(1));
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("address"); // %1 is the port
        QTest::addColumn<QString>("link");    // clicked on the links page when given
        QTest::addColumn<QString>("staysOn"); // the page path afterwards
        QTest::addColumn<bool>("handedOff");
        QTest::addColumn<int>("logouts");
        // The path of about:blank is "blank", which is what showsPage compares with.
        QTest::newRow("about") << QStringLiteral("about:blank") << QString()
                               << QStringLiteral("blank") << false << 0;
        QTest::newRow("mail") << QStringLiteral("mailto:secretariat@velmora.test")
                              << QStringLiteral("mail") << QStringLiteral("/web/links.php") << true
                              << 0;
        QTest::newRow("foreign web")
            << QStringLiteral("https://example.org/") << QStringLiteral("foreign")
            << QStringLiteral("/web/links.php") << true << 0;
        // A subdomain stays in the view, and a logout page below another folder is an ordinary
        // page.
        QTest::newRow("subdomain") << QStringLiteral("https://sub.localhost:%1/club/logout.php")
                                   << QString() << QStringLiteral("/club/logout.php") << false << 0;
        // Letter case does not matter for the logout address: the callback fires once and the page
        // stays where it was.
        QTest::newRow("LOGOUT") << QStringLiteral("https://localhost:%1/LOGOUT.PHP")
                                << QStringLiteral("logout-caps") << QStringLiteral("/web/links.php")
                                << false << 1;
        QTest::newRow("nested logout")
            << QStringLiteral("https://localhost:%1/club/logout.php") << QString()
            << QStringLiteral("/club/logout.php") << false << 0;
        // A local file is neither shown nor handed over to the system.
        QTest::newRow("file") << QStringLiteral("file:///etc/hostname") << QString()
                              << QStringLiteral("/web/links.php") << false << 0;
    }
    void navigation()
    {
        QFETCH(QString, address);
        QFETCH(QString, link);
        QFETCH(QString, staysOn);
        QFETCH(bool, handedOff);
        QFETCH(int, logouts);
        WebModuleView &view = open(WebTarget::study);
        QVERIFY(showsPage(view, QStringLiteral("/web/study.php")));
        go(view, m_web.siteUrl(QStringLiteral("/web/links.php")));
        QVERIFY(showsPage(view, QStringLiteral("/web/links.php")));

        // Only some addresses hold a place for the port, and arg() would warn about the others.
        const QUrl url(address.contains(QLatin1String("%1")) ? address.arg(m_web.sim.port())
                                                             : address);
        // Rows with a link are followed by a real click, the others by a navigation sent to the
        // page.
        if (link.isEmpty())
            go(view, url);
        else
            QVERIFY(click(view, link));
        if (handedOff) {
            QTRY_COMPARE(m_web.launcher.opened, QList<QUrl>{url});
        } else {
            // A row that must stay on the links page is there already, so a short limit is enough;
            // the others have a page to load.
            QVERIFY(showsPage(view, staysOn,
                              staysOn == QStringLiteral("/web/links.php") ? 1500 : 15000));
        }
        QTRY_COMPARE(m_logouts, logouts);
        QVERIFY(showsPage(view, staysOn));
        // Also catches an address that stayed in the view and was handed over as well.
        QCOMPARE(handedOff, !m_web.launcher.opened.isEmpty());
        QVERIFY(!view.error());
        // Two rows end on this path, so the host is compared too, to tell the subdomain from the
        // main site.
        if (staysOn == QStringLiteral("/club/logout.php")) {
            QTRY_COMPARE(evaluate(view.page(), QStringLiteral("document.title")),
                         QVariant(QStringLiteral("Ieșire din club")));
            QCOMPARE(view.page()->url().host(), url.host());
        }
    }

    void loginRedirectSignsOnAgainOnce()
    {
        WebModuleView &view = open(WebTarget::journal, 7);
        QVERIFY(showsPage(view, QStringLiteral("/web/journal.php")));
        QCOMPARE(m_web.sim.requestCount(kSignOnRoute), 1);

        goUntilRequested(view, QStringLiteral("/web/relogin.php"));
        // Being sent to the login page makes the view sign on once more by itself, which brings
        // the journal back.
        QTRY_COMPARE(m_web.sim.requestCount(kSignOnRoute), 2);
        QVERIFY(showsPage(view, QStringLiteral("/web/journal.php")));
        // The new sign-on repeats the target and id the view was opened with, not the address that
        // led to the login page.
        QCOMPARE(m_web.sim.lastRequest(kSignOnRoute)->body,
                 QByteArray(R"({"target":"journal","id":7})"));

        // Again within a minute: the site's own login page is shown.
        goUntilRequested(view, QStringLiteral("/web/relogin.php"));
        QVERIFY(showsPage(view, QStringLiteral("/login.php")));
        QCOMPARE(m_web.sim.requestCount(kSignOnRoute), 2);
    }

    void mainFrameErrorShowsPanelAndRetryRecovers()
    {
        WebModuleView &view = open(WebTarget::quiz);
        QVERIFY(showsPage(view, QStringLiteral("/web/quiz.php")));
        go(view, m_web.siteUrl(QStringLiteral("/web/broken-image.php")));
        QVERIFY(showsPage(view, QStringLiteral("/web/broken-image.php")));
        // Leaves time for the image's failure to arrive; a part of a page that fails must not put
        // up the error panel.
        QTest::qWait(500);
        QCOMPARE(view.error(), std::optional<QString>());

        // Nothing is expected to listen on port 1, so the connection fails for the main frame
        // itself.
        view.page()->load(QUrl(QStringLiteral("https://localhost:1/")));
        QTRY_COMPARE_WITH_TIMEOUT(view.error(), std::optional(kLoadError), 15000);
        auto *panel = view.findChild<EmptyState *>();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->message(), kLoadError);

        QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("web_retry")),
                          Qt::LeftButton);
        QVERIFY(showsPage(view, QStringLiteral("/web/quiz.php")));
        QCOMPARE(view.error(), std::optional<QString>());
        // One sign-on from opening and one from the retry: the button starts the module from the
        // beginning instead of reloading the failed address.
        QCOMPARE(m_web.sim.requestCount(kSignOnRoute), 2);
    }

    void signOnFailureShowsServerMessage()
    {
        // Set before open(), because the sign-on begins with the view.
        m_web.sim.setFault(kSignOnRoute, sim::Fault{sim::Fault::Kind::JsonArray});
        WebModuleView &view = open(WebTarget::profile);
        QTRY_VERIFY(view.error().has_value());
        // The page is created only after a successful sign-on, so code that uses page() has to
        // expect null here.
        QVERIFY(!view.page());
        QVERIFY(!view.error()->isEmpty());
        // Lifted again so that the views of later tests can sign on.
        m_web.sim.clearFaults();
    }

    void untrustedCertificateIsRefused()
    {
        // An environment without the simulator's certificate authority, so the engine has no
        // ground to accept the site's certificate.
        WebViewEnv strict(m_folders, QString());
        QCoro::waitFor(strict.init());
        WebContext context = m_web.context();
        // Only the browser environment differs from the usual context: the sign-on still works,
        // and the error can come only from loading the page.
        WebContext strictContext{context.sso, strict, context.launcher, context.platformHost, {}};
        // Declared after the strict environment and so destroyed before it, as a page must not
        // outlive its profile.
        auto view = std::make_unique<WebModuleView>(
            strictContext, WebModuleViewConfig{WebTarget::quiz, {}, {}, {}, false});
        view->resize(600, 400);
        view->show();
        QTRY_COMPARE_WITH_TIMEOUT(view->error(), std::optional(kLoadError), 15000);
    }

    // Without its data folder the browser keeps its data in this user's temporary folder, so
    // that the site's cookies still outlive the program; a folder of that name that is a link
    // planted there is never used.
    void profileWithoutDataFolder()
    {
        QTemporaryDir dir;
        // A plain file where the data folder's parent should be: no folder can be made beneath it,
        // whatever rights the user running the test has.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        const QString temporary = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temporary));
        test::TemporaryFolders folders(dir.filePath(QStringLiteral("file/support")), temporary);

        WebViewEnv environment(folders);
        // Announced before init(), which writes the warning; the test also fails if the message
        // never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("cannot create .*file/support.* "
                                                               "the browser's data is in ") +
                                                QRegularExpression::escape(temporary)));
        QCoro::waitFor(environment.init());
        const QString path = environment.storagePath();
        // The storage is a folder directly inside the temporary one, not the temporary folder
        // itself.
        QCOMPARE(QFileInfo(path).absolutePath(), temporary);
        QVERIFY(QFileInfo(path).isDir());
        // Takes the owner's own permissions away and expects nothing to be left: group and others
        // have no access to the cookies. Qt reports the rights of owner and current user
        // separately, so both sets are masked.
        QCOMPARE(QFileInfo(path).permissions() &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadOwner |
                       QFile::WriteOwner | QFile::ExeOwner),
                 QFile::Permissions());
        QWebEngineProfile *profile = environment.profile();
        QVERIFY(!profile->isOffTheRecord());
        QCOMPARE(profile->persistentStoragePath(), path);
        // With this policy cookies meant for one session are written to disk too, so a sign-in
        // survives a restart.
        QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::ForcePersistentCookies);

        // A link planted under that name in another temporary folder (the profile above still
        // writes into its own, so it is left alone).
        const QString otherTemporary = dir.filePath(QStringLiteral("tmp2"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(otherTemporary));
        QVERIFY(QDir().mkpath(elsewhere));
        // The link gets the very name that the first environment chose, so the second one finds it
        // in the place where its own folder would go.
        QVERIFY(QFile::link(elsewhere, QDir(otherTemporary).filePath(QFileInfo(path).fileName())));
        test::TemporaryFolders plantedFolders(dir.filePath(QStringLiteral("file/support")),
                                              otherTemporary);
        WebViewEnv planted(plantedFolders);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("nor a temporary")));
        QCoro::waitFor(planted.init());
        // An empty path means that neither the data folder nor the temporary one was taken.
        QCOMPARE(planted.storagePath(), QString());
    }

    void goBackInPage()
    {
        WebModuleView &view = open(WebTarget::quiz);
        // Asked right after opening, before there is a page to go back in; the answer is a plain
        // false.
        QCOMPARE(QCoro::waitFor(view.goBackInPage()), false);
        QVERIFY(showsPage(view, QStringLiteral("/web/quiz.php")));
        // The sign-on that came before the quiz page does not count as a page to return to.
        QCOMPARE(QCoro::waitFor(view.goBackInPage()), false);
        // The engine skips, going back, pages that were left without a user's gesture.
        QVERIFY(click(view, QStringLiteral("links")));
        QVERIFY(showsPage(view, QStringLiteral("/web/links.php")));
        QCOMPARE(QCoro::waitFor(view.goBackInPage()), true);
        QVERIFY(showsPage(view, QStringLiteral("/web/quiz.php")));
    }

    void downloadIsHandedToTheSystem()
    {
        WebModuleView &view = open(WebTarget::quiz);
        QVERIFY(showsPage(view, QStringLiteral("/web/quiz.php")));
        const QUrl file = m_web.siteUrl(QStringLiteral("/download/raport.pdf"));
        go(view, file);
        // The launcher gets the file's address itself, so the system fetches it and the view saves
        // nothing.
        QTRY_COMPARE(m_web.launcher.opened, QList<QUrl>{file});
        QVERIFY(showsPage(view, QStringLiteral("/web/quiz.php")));
        // The navigation that turned into a download is broken off, which must not look like a
        // failed load.
        QVERIFY(!view.error());
    }

    void cameraOnlyForThePlatform_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("granted");
        QTest::newRow("platform page")
            << QStringLiteral("/web/camera.php") << QStringLiteral("https://localhost:%1") << true;
        QTest::newRow("foreign frame")
            << QStringLiteral("/web/camera-frame.php?frame=https://127.0.0.1:%1")
            << QStringLiteral("https://127.0.0.1:%1") << false;
    }
    void cameraOnlyForThePlatform()
    {
        QFETCH(QString, path);
        QFETCH(QString, origin);
        QFETCH(bool, granted);
        WebModuleView &view = open(WebTarget::arenaTest);
        QVERIFY(showsPage(view, QStringLiteral("/web/arena_test.php")));
        // Listens before the navigation starts, since the page may ask as soon as it loads.
        QSignalSpy answers(&view, &WebModuleView::permissionAnswered);
        const QString port = QString::number(m_web.sim.port());
        go(view, QUrl(m_web.siteUrl(QString()).toString() +
                      QString(path).replace(QStringLiteral("%1"), port)));
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), 15000);
        // The wait above makes sure that there is at least one answer to check. The origin comes
        // with a closing slash, so the expected one gets it too.
        for (const QList<QVariant> &answer : answers) {
            QCOMPARE(answer.at(0).toUrl(), QUrl(origin.arg(m_web.sim.port()) + u'/'));
            QCOMPARE(answer.at(2).toBool(), granted);
        }
    }

    void loadBarFollowsProgress()
    {
        QWidget page;
        // A child on the stack has to be declared after its parent: it is then destroyed first,
        // and the parent does not try to delete it.
        LoadBar bar(&page);
        page.show();
        bar.setProgress(0);
        // Zero means that the load has begun with nothing known yet, so the bar shows without a
        // share; 0.4 gives it one, and 1 hides it.
        QVERIFY(bar.isVisible() && bar.isIndeterminate());
        QCOMPARE(bar.height(), 3);
        bar.setProgress(0.4);
        QVERIFY(bar.isVisible() && !bar.isIndeterminate());
        bar.setProgress(1);
        QVERIFY(!bar.isVisible());
    }

    void namedHandlerAnswersThePlatformPage()
    {
        m_web.attach = [](ScriptHandlers &handlers) {
            // The handler is a coroutine without captures, and its argument is taken by value, so
            // it holds nothing that could go away while it runs.
            handlers.registerHandler(QStringLiteral("echo"),
                                     [](QJsonValue argument) -> QCoro::Task<QJsonValue> {
                                         co_return QJsonObject{{QStringLiteral("got"), argument}};
                                     });
        };
        WebModuleView &view = open(WebTarget::study);
        // The view already has its handler; clearing the hook keeps echo out of the views of later
        // tests.
        m_web.attach = {};
        QVERIFY(showsPage(view, QStringLiteral("/web/study.php")));
        QWebEnginePage *page = view.page();
        // Both calls go out in one script. The name without a handler must also get an answer,
        // with an error field, instead of leaving the page waiting.
        evaluate(page, QStringLiteral("window.velmora.callHandler('echo', {lang: 'ro-RO'})"
                                      ".then(a => window.answer = JSON.stringify(a));"
                                      "window.velmora.callHandler('nobody').then(a => "
                                      "window.unknown = a.error); 0"));
        QTRY_COMPARE(evaluate(page, QStringLiteral("window.answer")),
                     QVariant(QStringLiteral(R"({"got":{"lang":"ro-RO"}})")));
        QTRY_VERIFY(!evaluate(page, QStringLiteral("window.unknown")).toString().isEmpty());
    }

private:
    // A script navigation sent while the previous page is still being replaced is lost; send it
    // again until the site has seen the request.
    void goUntilRequested(WebModuleView &view, const QString &path)
    {
        const int before = m_web.sim.requestCount(path);
        // At most five tries of three seconds each, so it gives up after about 15 seconds; it ends
        // as soon as the count has moved.
        for (int attempt = 0; attempt < 5 && m_web.sim.requestCount(path) == before; ++attempt) {
            go(view, m_web.siteUrl(path));
            (void)QTest::qWaitFor([&] { return m_web.sim.requestCount(path) > before; }, 3000);
        }
        // A failure here returns only from this helper; the calling test goes on to its own
        // checks.
        QVERIFY(m_web.sim.requestCount(path) > before);
    }
    WebModuleView &open(WebTarget target, std::optional<qint64> id = {}, bool asScreen = false)
    {
        // The callbacks capture the test object, which outlives the view that calls them.
        WebModuleViewConfig config{target, id, [this](QString title) { m_titles.append(title); },
                                   [this] { ++m_logouts; }, asScreen};
        // An attach hook has to be in place by now, as the context is taken from the fixture here.
        // The old view, if any, is replaced.
        m_view = std::make_unique<WebModuleView>(m_web.context(), std::move(config));
        m_view->resize(900, 700);
        m_view->show();
        return *m_view;
    }

    test::WebFixture m_web;
    // Used by the test that builds a browser environment of its own beside the fixture's.
    test::TemporaryFolders m_folders{QDir::tempPath()};
    std::unique_ptr<WebModuleView> m_view;
    int m_logouts = 0;
    QStringList m_titles;
};

QTEST_MAIN(WebModuleViewTest)
#include "test_web_module_view.moc"
