/*
 * Drives dictation from a page's script through the real browser engine and the speech bridge,
 * with a scripted recogniser and microphone at the far end. A test opens the study view, evaluates
 * kDictate in its page, feeds words to the recogniser by hand and reads the page's window
 * variables to see what arrived. The site runs for the whole test case, while recogniser,
 * microphone, bridge and view are new for each test. The bridge reaches a page through the
 * fixture's attach hook, so the hook has to be set before open() builds a view.
 */
#include "core/script_handlers.h"
#include "scripted_speech.h"
#include "services/speech_bridge.h"
#include "web/web_module_view.h"
#include "web_fixture.h"
#include "web_page_helpers.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace velmora;
using namespace velmora::test;

namespace {

// Collects what the page hears while it dictates, and its answer.
const QString kDictate = QStringLiteral(R"(
window.partials = [];
window.VelmoraSTT = { onPartial: function (words) { window.partials.push(words); } };
window.velmora.callHandler('velmora_stt', %1).then(function (answer) {
  window.answer = JSON.stringify(answer);
});
0)");

// Text that is not a JSON object gives an empty object, whose fields read as false or as an empty
// string, so a missing answer does not crash the test.
QJsonObject parse(const QVariant &json)
{
    return QJsonDocument::fromJson(json.toString().toUtf8()).object();
}

} // namespace

// Dictation in the real browser engine, on the simulator's pages over HTTPS, through the speech
// bridge; the recogniser is scripted, since nobody speaks here on cue.
class DictationTest : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs without the site.
    void initTestCase() { QVERIFY(m_web.start()); }
    void cleanupTestCase()
    {
        // The page goes while the site that serves it is still up.
        m_view.reset();
        m_web.stop();
    }
    void init()
    {
        m_recognizer = std::make_unique<ScriptedRecognizer>();
        m_microphone = std::make_unique<ScriptedMicrophone>();
        // The bridge works on raw pointers to the two scripted devices, so they are created first.
        m_bridge = std::make_unique<SpeechBridge>(m_recognizer.get(), m_microphone.get());
        // The hook looks up m_bridge when it is called, not now, so a view gets the bridge of the
        // running test.
        m_web.attach = [this](ScriptHandlers &page) { m_bridge->attach(page); };
    }
    void cleanup()
    {
        // The view goes before the bridge attached to its page, and the bridge before the next
        // init() replaces the devices it points to.
        m_view.reset();
        m_bridge.reset();
    }

    void thePageHearsTheWordsAndTheAnswer()
    {
        WebModuleView &view = open();
        QVERIFY(showsPage(view, QStringLiteral("/web/study.php")));
        // The script ends in a bare 0, so evaluating it yields a number at once instead of the
        // pending promise; the answer lands later in window.answer.
        evaluate(view.page(), kDictate.arg(QStringLiteral("{lang: 'en-US'}")));
        QTRY_VERIFY(m_recognizer->isListening());
        // The page's tag en-US has become the locale name en_US on its way to the recogniser.
        QCOMPARE(m_recognizer->listens.first().locale, QStringLiteral("en_US"));

        // Words the page's code must receive as one text, whatever they hold.
        const QString tricky = QStringLiteral("say \"hi\"); window.broken = 1; ('\\ \n ăîș");
        m_recognizer->hear(QStringLiteral("say"));
        m_recognizer->hear(QString());
        m_recognizer->hear(tricky);
        // Three reports but two partials: the empty one in the middle is not passed on to the
        // page.
        QTRY_COMPARE(evaluate(view.page(), QStringLiteral("window.partials.length")).toInt(), 2);
        QCOMPARE(evaluate(view.page(), QStringLiteral("window.partials")).toStringList(),
                 (QStringList{QStringLiteral("say"), tricky}));
        // Had the words been pasted into a script unescaped, the quote and bracket inside them
        // would have closed the call and the assignment would have run.
        QVERIFY(evaluate(view.page(), QStringLiteral("window.broken === undefined")).toBool());

        // A second call is the stop button: answered at once with nothing.
        evaluate(view.page(), QStringLiteral("window.velmora.callHandler('velmora_stt')"
                                             ".then(a => window.second = JSON.stringify(a)); 0"));
        QTRY_COMPARE(evaluate(view.page(), QStringLiteral("window.second")),
                     QVariant(QStringLiteral(R"({"text":""})")));
        QCOMPARE(m_recognizer->stops.size(), 1);
        // The stop answers only the second call; the first stays pending until the recogniser
        // reports its end, and then gets the last words heard.
        QVERIFY(evaluate(view.page(), QStringLiteral("window.answer === undefined")).toBool());
        m_recognizer->report(QStringLiteral("done"));
        QTRY_VERIFY(!evaluate(view.page(), QStringLiteral("window.answer === undefined")).toBool());
        QCOMPARE(parse(evaluate(view.page(), QStringLiteral("window.answer"))),
                 (QJsonObject{{QStringLiteral("text"), tricky}}));
    }

    // Going to another page ends the dictation there and then: the microphone is freed and
    // nothing more reaches the next page, which dictates on its own.
    void goingToAnotherPageEndsTheDictation()
    {
        WebModuleView &view = open();
        QVERIFY(showsPage(view, QStringLiteral("/web/study.php")));
        evaluate(view.page(), kDictate.arg(QStringLiteral("{}")));
        QTRY_VERIFY(m_recognizer->isListening());
        // Kept so that words can still be sent in the name of this dictation after the page has
        // gone.
        const quint64 session = m_recognizer->session();
        m_recognizer->hear(QStringLiteral("unu"));
        QTRY_COMPARE(evaluate(view.page(), QStringLiteral("window.partials.length")).toInt(), 1);

        go(view, m_web.siteUrl(QStringLiteral("/web/links.php")));
        // One stop, for exactly the session that the old page had started.
        QTRY_COMPARE(m_recognizer->stops, QList<quint64>{session});
        QVERIFY(showsPage(view, QStringLiteral("/web/links.php")));
        evaluate(view.page(), QStringLiteral("window.partials = []; window.VelmoraSTT = { "
                                             "onPartial: function (w) { partials.push(w); } }; 0"));
        // Late words of the ended session, one of them final, arrive while the new page already
        // has a listener in place.
        m_recognizer->hear(QStringLiteral("unu doi"), false, session);
        m_recognizer->hear(QStringLiteral("unu doi trei"), true, session);
        QCOMPARE(evaluate(view.page(), QStringLiteral("window.partials")).toStringList(),
                 QStringList{});

        // The next page dictates on its own.
        evaluate(view.page(), kDictate.arg(QStringLiteral("{}")));
        // The recogniser is the same for both pages, so the new page's call is its second listen.
        QTRY_COMPARE(m_recognizer->listens.size(), 2);
        m_recognizer->hear(QStringLiteral("alta"), true);
        QTRY_COMPARE(evaluate(view.page(), QStringLiteral("window.answer")),
                     QVariant(QStringLiteral(R"({"text":"alta"})")));
        QCOMPARE(evaluate(view.page(), QStringLiteral("window.partials")).toStringList(),
                 QStringList{QStringLiteral("alta")});
    }

    // The probe reports what a page's own scripts can reach: the channel's transport (through
    // which it would try to dictate) and `window.velmora`.
    void onlyThePlatformPageCanDictate_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inFrame");
        QTest::addColumn<QString>("velmora");
        QTest::newRow("platform page")
            << QStringLiteral("/web/channel-probe.php") << false << QStringLiteral("object");
        QTest::newRow("foreign frame in a platform page")
            << QStringLiteral("/web/probe-frame.php?frame=https://127.0.0.1:%1") << true
            << QStringLiteral("undefined");
        QTest::newRow("sandboxed frame in a platform page")
            << QStringLiteral("/web/probe-frame.php") << true << QStringLiteral("undefined");
    }
    void onlyThePlatformPageCanDictate()
    {
        QFETCH(QString, path);
        QFETCH(bool, inFrame);
        QFETCH(QString, velmora);
        WebModuleView &view = open();
        QVERIFY(showsPage(view, QStringLiteral("/web/study.php")));
        // Here %1 stands for the simulator's port. replace() leaves a path without it as it is,
        // where arg() would warn; the copy is needed because replace() changes the string in
        // place.
        const QUrl url(
            m_web.siteUrl(QString()).toString() +
            QString(path).replace(QStringLiteral("%1"), QString::number(m_web.sim.port())));
        go(view, url);
        QVERIFY(showsPage(view, url.path()));
        const QString reportScript =
            inFrame ? QStringLiteral("window.frameReport || ''") : QStringLiteral("document.title");
        // The opening brace marks the finished report; until then the title or the frame's
        // variable holds something else.
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(view.page(), reportScript).toString().startsWith(u'{'),
                                 15000);
        const QJsonObject report = parse(evaluate(view.page(), reportScript));
        QCOMPARE(report.value(QStringLiteral("transport")).toBool(), false);
        QCOMPARE(report.value(QStringLiteral("called")).toBool(), false);
        QCOMPARE(report.value(QStringLiteral("velmora")).toString(), velmora);
        if (inFrame)
            QCOMPARE(report.value(QStringLiteral("parent")).toString(), QStringLiteral("blocked"));
        // Neither end of the speech chain was touched, in the platform page's row as well as in
        // the frames' rows.
        QCOMPARE(m_microphone->requests, 0);
        QVERIFY(m_recognizer->listens.isEmpty());
    }

private:
    // The reference holds until cleanup() or another open() replaces the view.
    WebModuleView &open()
    {
        m_view = std::make_unique<WebModuleView>(
            m_web.context(), WebModuleViewConfig{WebTarget::study, std::nullopt, {}, {}, false});
        m_view->resize(900, 700);
        m_view->show();
        return *m_view;
    }

    WebFixture m_web;
    std::unique_ptr<ScriptedRecognizer> m_recognizer;
    std::unique_ptr<ScriptedMicrophone> m_microphone;
    std::unique_ptr<SpeechBridge> m_bridge;
    std::unique_ptr<WebModuleView> m_view;
};

QTEST_MAIN(DictationTest)
#include "test_dictation.moc"
