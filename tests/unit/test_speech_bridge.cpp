/*
 * Drives SpeechBridge between pages that ask for dictation and a scripted recogniser and
 * microphone. A call enters through Page::call; the bridge asks for the microphone, initialises
 * the recogniser and listens, then pushes words to the page as scripts and ends with one JSON
 * answer. All attached pages share one dictation slot, so a call made while it is taken acts as a
 * stop. Session numbers tell which dictation a report of the recogniser belongs to. Most checks
 * poll, because the bridge works through the event loop.
 */
#include "core/script_handlers.h"
#include "scripted_speech.h"
#include "services/speech_bridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// A page as the bridge sees it: the handlers of one view, with the answers its calls get and the
// scripts pushed into it.
struct Page
{
    // Declared first: member initialisers run in this order, so the two spies below can connect to
    // it, and they are destroyed before it.
    std::unique_ptr<ScriptHandlers> handlers =
        std::make_unique<ScriptHandlers>([] { return true; });
    // Each entry holds the call id at index 0 and the JSON answer at index 1.
    std::unique_ptr<QSignalSpy> answers =
        std::make_unique<QSignalSpy>(handlers.get(), &ScriptHandlers::answered);
    std::unique_ptr<QSignalSpy> scripts =
        std::make_unique<QSignalSpy>(handlers.get(), &ScriptHandlers::scriptRequested);

    // The argument is JSON text, so the default is a JSON null: a call without an argument.
    void call(int id, const QString &name, const QString &argument = QStringLiteral("null"))
    {
        handlers->call(id, name, argument);
    }
    // The answer to call `id`, once; empty while there is none.
    QString answerTo(int id) const
    {
        QString found;
        int seen = 0;
        for (const QList<QVariant> &answer : *answers) {
            if (answer.at(0).toInt() == id) {
                found = answer.at(1).toString();
                ++seen;
            }
        }
        // Two answers to the same id also give an empty string, so a duplicate fails a comparison
        // instead of passing unseen.
        return seen == 1 ? found : QString();
    }
    int answersTo(int id) const
    {
        // The raw count, for a test that must tell a second answer from none. Each comparison adds
        // 0 or 1.
        int seen = 0;
        for (const QList<QVariant> &answer : *answers)
            seen += answer.at(0).toInt() == id;
        return seen;
    }
    // Returns each script pushed into the page, in order and in full, not just the words inside
    // it.
    QStringList partials() const
    {
        QStringList words;
        for (const QList<QVariant> &script : *scripts)
            words.append(script.at(0).toString());
        return words;
    }
};

QString json(const QJsonObject &object)
{
    // Compact form, because the tests compare the answer as text: text("gata") must equal
    // {"text":"gata"} character by character.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The answer of a dictation that ended normally. With empty words it also stands for nothing
// heard, and for a call that acted as a stop.
QString text(const QString &words)
{
    return json({{QStringLiteral("text"), words}});
}

QString error(const QString &message)
{
    return json({{QStringLiteral("error"), message}});
}

} // namespace

class SpeechBridgeTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The bridge receives plain pointers to the recogniser and the microphone, so both are
        // made first.
        m_recognizer = std::make_unique<ScriptedRecognizer>();
        m_microphone = std::make_unique<ScriptedMicrophone>();
        m_bridge = std::make_unique<SpeechBridge>(m_recognizer.get(), m_microphone.get());
        // How long the bridge waits for late words after "done". The tests count on it: a step
        // marked "later" speaks after 10 ms, inside the wait, and another test lets 200 ms pass to
        // be well beyond it.
        m_bridge->setDoneDelay(40ms);
        m_page = std::make_unique<Page>();
        m_bridge->attach(*m_page->handlers);
    }
    void cleanup()
    {
        // The page goes while its bridge still exists, and the bridge goes before the recogniser
        // and microphone it points to, which the next init replaces.
        m_page.reset();
        m_bridge.reset();
    }

    // The argument is the raw JSON a page sends. A missing, empty or non-text lang falls back to
    // ro_RO, while a text that is not a language tag is refused and gets no fallback.
    void localeComesFromTheLanguageTag_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("locale"); // empty: refused
        QTest::newRow("language and region") << R"({"lang":"en-US"})"
                                             << "en_US";
        // Each hyphen becomes an underscore and the middle part is kept.
        QTest::newRow("three parts") << R"({"lang":"sr-Latn-RS"})"
                                     << "sr_Latn_RS";
        // Written with "_" as well: the same locale, and so the same model, as with "-".
        QTest::newRow("underscore, Romanian") << R"({"lang":"ro_RO"})"
                                              << "ro_RO";
        QTest::newRow("underscore, English") << R"({"lang":"en_US"})"
                                             << "en_US";
        QTest::newRow("hyphen, Romanian") << R"({"lang":"ro-RO"})"
                                          << "ro_RO";
        QTest::newRow("no argument") << "null"
                                     << "ro_RO";
        QTest::newRow("no lang") << "{}"
                                 << "ro_RO";
        QTest::newRow("empty lang") << R"({"lang":""})"
                                    << "ro_RO";
        QTest::newRow("lang not a text") << R"({"lang":7})"
                                         << "ro_RO";
        QTest::newRow("a path") << R"({"lang":"../../etc/x"})"
                                << "";
        // In the raw string the \n is a JSON escape, so it becomes a real line break only after
        // parsing. A pattern that ends in $ would accept it at the end of the text.
        QTest::newRow("a line break") << R"({"lang":"en-US\n"})"
                                      << "";
        QTest::newRow("a blank") << R"({"lang":"en US"})"
                                 << "";
        // Starts like a valid tag, so the whole text has to be checked and not just its beginning.
        QTest::newRow("a path with underscores") << R"({"lang":"en_US/../x"})"
                                                 << "";
    }
    void localeComesFromTheLanguageTag()
    {
        QFETCH(QString, argument);
        QFETCH(QString, locale);
        m_page->call(1, QStringLiteral("velmora_stt"), argument);
        if (locale.isEmpty()) {
            QTRY_COMPARE(m_page->answerTo(1),
                         error("Dictarea nu a pornit: limba cerută nu este un cod de limbă "
                               "valid."));
            // The tag is checked before listening: a refused one must not reach the recogniser.
            QVERIFY(m_recognizer->listens.isEmpty());
            return;
        }
        // The dictation is left running; the locale handed to the recogniser is all that counts
        // here.
        QTRY_COMPARE(m_recognizer->listens.size(), 1);
        QCOMPARE(m_recognizer->listens.first().locale, locale);
    }

    // What the recogniser reports after listening began, one step a line, and the answer.
    void dictationEndsAsTheRecognizerReports_data()
    {
        // A step is "verb:value". "hear" gives partial words, "final" gives the last ones, "later"
        // gives words after 10 ms, and "status" and "error" are passed on as the recogniser's
        // reports. "bound" does nothing in the loop; it only selects the short time limit.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("partials");
        // The final words are pushed to the page too, so they appear in the partials as well as in
        // the answer.
        QTest::newRow("final result") << QStringList{"hear:bună", "final:bună ziua"}
                                      << text("bună ziua") << QStringList{"bună", "bună ziua"};
        QTest::newRow("empty words are not sent")
            << QStringList{"hear:", "hear:salut", "hear:", "final:salut"} << text("salut")
            << QStringList{"salut", "salut"};
        // "done" alone does not answer. The words "unu doi" arrive 10 ms later, within the 40 ms
        // wait, and replace "unu".
        QTest::newRow("done waits for late words")
            << QStringList{"hear:unu", "status:done", "later:unu doi"} << text("unu doi")
            << QStringList{"unu", "unu doi"};
        QTest::newRow("other statuses change nothing")
            << QStringList{"hear:da", "status:notListening", "final:da sigur"} << text("da sigur")
            << QStringList{"da", "da sigur"};
        // Silence is not a failure: this error and the timeout below give an empty text and no
        // error message.
        QTest::newRow("no match") << QStringList{"error:error_no_match"} << text("")
                                  << QStringList{};
        QTest::newRow("speech timeout")
            << QStringList{"error:error_speech_timeout"} << text("") << QStringList{};
        // The same error_audio as in the next row, but words already heard win over it.
        QTest::newRow("an error after words keeps them")
            << QStringList{"hear:ceva", "error:error_audio"} << text("ceva") << QStringList{"ceva"};
        QTest::newRow("an error with nothing heard")
            << QStringList{"error:error_audio"} << error("Dictarea nu merge acum (error_audio).")
            << QStringList{};
        // The recogniser never reports an end, so the bridge answers with what it has when its
        // limit runs out.
        QTest::newRow("nothing ends it: the bound")
            << QStringList{"hear:încă vorbesc", "bound"} << text("încă vorbesc")
            << QStringList{"încă vorbesc"};
    }
    void dictationEndsAsTheRecognizerReports()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, answer);
        QFETCH(QStringList, partials);
        const bool bounded = steps.contains(QStringLiteral("bound"));
        // QTRY gives up after 5 seconds by default, so with 60 seconds the limit cannot be what
        // ended the other rows.
        m_bridge->setAnswerBound(bounded ? 300ms : 60s);
        m_page->call(1, QStringLiteral("velmora_stt"), QStringLiteral(R"({"lang":"ro-RO"})"));
        QTRY_VERIFY(m_recognizer->isListening());
        for (const QString &step : steps) {
            // The value is all that follows the first colon, and it is empty for a bare "hear:".
            const QString verb = step.section(u':', 0, 0);
            const QString value = step.section(u':', 1);
            if (verb == QLatin1String("hear"))
                m_recognizer->hear(value);
            else if (verb == QLatin1String("later")) // within the wait after "done"
                QTimer::singleShot(10ms, this, [this, value] { m_recognizer->hear(value); });
            else if (verb == QLatin1String("final"))
                m_recognizer->hear(value, true);
            else if (verb == QLatin1String("status"))
                m_recognizer->report(value);
            else if (verb == QLatin1String("error"))
                m_recognizer->fail(value);
        }
        // Even an empty dictation answers with {"text":""}, so an empty string here means that no
        // single answer has come yet.
        QTRY_VERIFY(!m_page->answerTo(1).isEmpty());
        QCOMPARE(m_page->answerTo(1), answer);
        QStringList expected;
        // The expected scripts are built by the bridge's own partialScript; its exact form has a
        // test of its own at the end.
        for (const QString &words : partials)
            expected.append(SpeechBridge::partialScript(words));
        QCOMPARE(m_page->partials(), expected);
        // The bound also frees the microphone.
        QCOMPARE(m_recognizer->stops.size(), bounded ? 1 : 0);
    }

    // Each row breaks one step on the way to listening, in the order the bridge takes them: the
    // permission, the initialisation, the start with a reason, and a start that throws.
    void failuresBeforeListening_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("answer");
        QTest::newRow("microphone refused")
            << false << true << QString() << false
            << error("Ca să dictezi, aplicația are nevoie de microfon (Setări → Aplicații → "
                     "Velmora → Permisiuni).");
        QTest::newRow("recogniser unavailable")
            << true << false << QString() << false
            << error("Dictarea nu e disponibilă pe acest calculator.");
        // The recogniser's own reason is added to the message shown to the user.
        QTest::newRow("listening cannot start")
            << true << true << QStringLiteral("nu există model") << false
            << error("Dictarea nu a pornit: nu există model");
        // An exception gives no text for the user, so the answer is the general one for an
        // unavailable recogniser.
        QTest::newRow("listening throws")
            << true << true << QString() << true
            << error("Dictarea nu e disponibilă pe acest calculator.");
    }
    void failuresBeforeListening()
    {
        QFETCH(bool, granted);
        QFETCH(bool, ready);
        QFETCH(QString, startError);
        QFETCH(bool, throws);
        QFETCH(QString, answer);
        m_microphone->granted = granted;
        m_recognizer->initializeAnswers = {ready};
        // An unset startError means that the start succeeds, so an empty column must not be stored
        // as a reason.
        if (!startError.isEmpty())
            m_recognizer->startError = startError;
        m_recognizer->throwOnListen = throws;
        m_page->call(1, QStringLiteral("velmora_stt"));
        QTRY_COMPARE(m_page->answerTo(1), answer);
        // The slot is free again: the next call gets as far as listening.
        m_microphone->granted = true;
        // Each fault is lifted, so the second call can fail only if the first one still holds the
        // slot.
        m_recognizer->startError.reset();
        m_recognizer->throwOnListen = false;
        m_page->call(2, QStringLiteral("velmora_stt"));
        QTRY_VERIFY(m_recognizer->isListening());
    }

    void initialisationIsRetriedUntilItWorks()
    {
        // One answer for each initialisation: the first fails, the second works.
        m_recognizer->initializeAnswers = {false, true};
        m_page->call(1, QStringLiteral("velmora_stt"));
        QTRY_COMPARE(m_page->answerTo(1), error("Dictarea nu e disponibilă pe acest calculator."));
        m_page->call(2, QStringLiteral("velmora_stt"));
        QTRY_VERIFY(m_recognizer->isListening());
        m_recognizer->hear(QStringLiteral("gata"), true);
        QTRY_COMPARE(m_page->answerTo(2), text("gata"));
        // The third dictation runs without another initialisation. The count below stays at 2, one
        // failure and one success, so a success is remembered and a failure is not.
        m_page->call(3, QStringLiteral("velmora_stt"));
        QTRY_VERIFY(m_recognizer->isListening());
        QCOMPARE(m_recognizer->initializations, 2);
    }

    void aSecondCallStopsTheFirst()
    {
        m_page->call(1, QStringLiteral("velmora_stt"));
        QTRY_VERIFY(m_recognizer->isListening());
        m_recognizer->hear(QStringLiteral("până aici"));
        // The slot is taken, so this call stops the first dictation and gets an empty text at
        // once. It does not start one of its own, which the single entry in listens confirms.
        m_page->call(2, QStringLiteral("velmora_stt"));
        QTRY_COMPARE(m_page->answerTo(2), text(""));
        QCOMPARE(m_recognizer->stops.size(), 1);
        // A stop only asks the recogniser to end. The first call stays open until the recogniser
        // reports, so that words still on their way are not lost.
        QVERIFY(m_page->answerTo(1).isEmpty());
        // The first call ends the way the recogniser ends: here with "done", a little later.
        m_recognizer->report(QStringLiteral("done"));
        // The answer comes after the 40 ms that follow "done", with the words heard before the
        // stop.
        QTRY_COMPARE(m_page->answerTo(1), text("până aici"));
        QCOMPARE(m_recognizer->listens.size(), 1);
    }

    void velmoraSttStopStopsListening()
    {
        m_page->call(1, QStringLiteral("velmora_stt"));
        QTRY_VERIFY(m_recognizer->isListening());
        m_page->call(2, QStringLiteral("velmora_stt_stop"));
        // The explicit stop answers true and not a text. The dictation itself is answered later,
        // by the recogniser's report.
        QTRY_COMPARE(m_page->answerTo(2), QStringLiteral("true"));
        QCOMPARE(m_recognizer->stops.size(), 1);
        m_recognizer->fail(QStringLiteral("error_no_match"));
        QTRY_COMPARE(m_page->answerTo(1), text(""));
    }

    void aStopWhileTheRecognizerStartsIsKept()
    {
        // Keeps the start unfinished: the request is recorded in listens, but the recogniser is
        // not listening yet.
        m_recognizer->holdStart = true;
        m_page->call(1, QStringLiteral("velmora_stt"));
        QTRY_COMPARE(m_recognizer->listens.size(), 1);
        m_page->call(2, QStringLiteral("velmora_stt"));
        // The stop is answered at once, although it cannot reach a recogniser that is still
        // starting.
        QTRY_COMPARE(m_page->answerTo(2), text(""));
        m_recognizer->releaseStart();
        // The bridge has remembered the stop and passes it on as soon as the start is through;
        // otherwise the microphone would stay on with nobody waiting.
        QTRY_COMPARE(m_recognizer->stops.size(), 1);
        m_recognizer->fail(QStringLiteral("error_speech_timeout"));
        QTRY_COMPARE(m_page->answerTo(1), text(""));
    }

    // Two pages ask while the first still waits for the microphone: one dictation only.
    void callsCloseTogetherStartOneDictation()
    {
        Page other;
        m_bridge->attach(*other.handlers);
        // Holds the permission back, so the second call falls into the time before any listening.
        m_microphone->hold = true;
        m_page->call(1, QStringLiteral("velmora_stt"));
        QTRY_COMPARE(m_microphone->requests, 1);
        // Both pages use id 1. Ids belong to a page, so each answer must return through the
        // handlers that asked.
        other.call(1, QStringLiteral("velmora_stt"));
        QTRY_COMPARE(other.answerTo(1), text(""));
        m_microphone->release();
        // The second call was a stop: the first ends without listening.
        QTRY_COMPARE(m_page->answerTo(1), text(""));
        QVERIFY(m_recognizer->listens.isEmpty());
        // The second page took no step of its own, not even a request for the microphone.
        QCOMPARE(m_microphone->requests, 1);
    }

    // A page that dictates again as soon as it is answered: what belonged to the first dictation
    // (its "done" and the words after it, an error) reaches neither the second nor its page.
    void lateNewsOfOneDictationLeaveTheNextAlone()
    {
        m_page->call(1, QStringLiteral("velmora_stt"));
        QTRY_VERIFY(m_recognizer->isListening());
        // Kept so that reports can be sent in the name of the first dictation after it has ended.
        const quint64 first = m_recognizer->session();
        m_recognizer->hear(QStringLiteral("prima"), true);
        QTRY_COMPARE(m_page->answerTo(1), text("prima"));
        // Comes after the answer. A wait started by it would run out during the next dictation and
        // could end that one.
        m_recognizer->report(QStringLiteral("done"), first);

        m_page->call(2, QStringLiteral("velmora_stt"));
        QTRY_VERIFY(m_recognizer->isListening());
        QVERIFY(m_recognizer->session() != first);
        m_recognizer->hear(QStringLiteral("a doua"));
        // Tagged with the old session, so neither these words nor the error below may touch the
        // running dictation. Without the session check the error would end it with "a doua".
        m_recognizer->hear(QStringLiteral("vorbe vechi"), false, first);
        m_recognizer->fail(QStringLiteral("error_audio"), first);
        // Long after the first one's "done" would have answered: the second ends on its own.
        QTimer::singleShot(200ms, this,
                           [this] { m_recognizer->hear(QStringLiteral("a doua frază"), true); });
        QTRY_VERIFY(!m_page->answerTo(2).isEmpty());
        QCOMPARE(m_page->answerTo(2), text("a doua frază"));
        // Counted directly, because answerTo gives the same empty string for no answer and for
        // two.
        QCOMPARE(m_page->answersTo(1), 1);
        QVERIFY(!m_page->partials().join(QString()).contains(QStringLiteral("vorbe vechi")));
    }

    // The words belong to the document that asked for them.
    void aPageThatGoesEndsItsDictation_data()
    {
        QTest::addColumn<bool>("closes");
        QTest::newRow("its view closes") << true;
        QTest::newRow("it goes to another page") << false;
    }
    void aPageThatGoesEndsItsDictation()
    {
        // A closed view destroys its handlers, so nobody is left to answer. A page that only
        // navigates keeps them, and its call still gets the words heard so far.
        QFETCH(bool, closes);
        m_page->call(1, QStringLiteral("velmora_stt"));
        QTRY_VERIFY(m_recognizer->isListening());
        m_recognizer->hear(QStringLiteral("fereastra"));
        const quint64 session = m_recognizer->session();
        if (closes)
            m_page->handlers.reset();
        else
            emit m_page->handlers->leaving();
        // Compared without polling: the stop must go out during the signal or the destruction
        // itself, with the number of this very session.
        QCOMPARE(m_recognizer->stops, QList<quint64>{session});
        if (!closes)
            QTRY_COMPARE(m_page->answerTo(1), text("fereastra"));
        // Whatever the recogniser still says goes nowhere, and the next page may dictate.
        m_recognizer->hear(QStringLiteral("fereastra s-a închis"), true, session);
        // Still the one partial from before: the final words reached no page. The closed view has
        // no handlers left to receive a script.
        if (!closes)
            QCOMPARE(m_page->partials(), QStringList{SpeechBridge::partialScript("fereastra")});
        Page next;
        m_bridge->attach(*next.handlers);
        next.call(1, QStringLiteral("velmora_stt"));
        // A second listen shows that the slot was freed, and the new page has received none of the
        // old words.
        QTRY_COMPARE(m_recognizer->listens.size(), 2);
        QVERIFY(next.partials().isEmpty());
    }

    // The first page closes while its recogniser still starts and another page dictates at
    // once: the stop owed to the first must not end the second.
    void aLateStopLeavesTheNextDictationAlone()
    {
        m_recognizer->holdStart = true;
        m_page->call(1, QStringLiteral("velmora_stt"));
        QTRY_COMPARE(m_recognizer->listens.size(), 1);
        // The first session is not listening yet, so its stop can only be carried out later, when
        // the start is through.
        m_page->handlers.reset();
        Page next;
        m_bridge->attach(*next.handlers);
        next.call(1, QStringLiteral("velmora_stt"));
        QTRY_COMPARE(m_recognizer->listens.size(), 2);
        // Taken from the list of requests, because the recogniser's start is still being held.
        const quint64 second = m_recognizer->listens.last().session;
        m_recognizer->releaseStart();
        // After the release the recogniser belongs to the second dictation. A late stop may name
        // the first session but not this one.
        QTRY_COMPARE(m_recognizer->session(), second);
        QVERIFY(!m_recognizer->stops.contains(second));
        m_recognizer->hear(QStringLiteral("a doua"), true);
        QTRY_COMPARE(next.answerTo(1), text("a doua"));
    }

    void partialWordsReachThePageAsOneTextValue()
    {
        // Mixes what could break out of a script string: quotes, a bracket and semicolon, a
        // backslash, a line break and U+2028, which older JavaScript engines treat as a line end.
        const QString words = QStringLiteral("el a zis \"gata\"); alert(1); (\\\n\u2028");
        const QString script = SpeechBridge::partialScript(words);
        const QString call = QStringLiteral(
            "window.VelmoraSTT && window.VelmoraSTT.onPartial && window.VelmoraSTT.onPartial(");
        QVERIFY(script.startsWith(call));
        QVERIFY(script.endsWith(QStringLiteral(");")));
        // Cuts off the known beginning and the closing ");", which leaves just the argument.
        const QString argument = script.mid(call.size()).chopped(2);
        // The brackets turn the argument into a JSON array. One element equal to the original
        // words proves that nothing ended the string early or added a second argument.
        const QJsonDocument parsed =
            QJsonDocument::fromJson(QByteArray("[") + argument.toUtf8() + QByteArray("]"));
        QCOMPARE(parsed.array().size(), 1);
        QCOMPARE(parsed.array().first().toString(), words);
    }

private:
    // Destroyed in reverse order, so the page and the bridge go before the microphone and
    // recogniser the bridge points to.
    std::unique_ptr<ScriptedRecognizer> m_recognizer;
    std::unique_ptr<ScriptedMicrophone> m_microphone;
    std::unique_ptr<SpeechBridge> m_bridge;
    std::unique_ptr<Page> m_page;
};

// Timers and signals need an event loop but no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(SpeechBridgeTest)
#include "test_speech_bridge.moc"
