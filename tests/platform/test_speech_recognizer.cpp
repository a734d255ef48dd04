/*
 * Runs speech files through the recognizer and checks the callbacks of each session, their order
 * and how much audio was used. initTestCase makes the WAV files and a second model once in m_dir,
 * and the tests only read them. makeRecognizer builds a recognizer whose inputs play chosen files,
 * and listen starts a session on it. All callbacks append text to one Recording, so statuses,
 * results and errors can be compared as a single sequence. The QTRY macros keep the event loop
 * running while a session goes on, and m_delivered shows whether it ended before its file did.
 */
#include "platform/known_folders.h"
#include "platform/linux/audio_input.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/linux/speech_models.h"
#include "sink_recorder.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

const QString systemModels = QStringLiteral("/usr/share/pocketsphinx/model");
// PocketSphinx's English model hears espeak-ng's voice say the start of it right.
const QString sentence = QStringLiteral("the quick brown fox jumps over the lazy dog");
// Only these must be in a final result; the other words may be misheard without failing a test.
const QStringList reliableWords = {QStringLiteral("quick"), QStringLiteral("brown"),
                                   QStringLiteral("fox")};

// One callback, as "what session detail": "status 7 listening", "partial 7 the quick",
// "final 7 the quick brown fox", "error 7 error_no_match".
struct Recording
{
    // In order of arrival, with the sessions mixed.
    QStringList events;

    // Compares the whole second field, so session 1 does not pick up the events of session 11. The
    // order of arrival is kept.
    QStringList of(quint64 session) const
    {
        QStringList mine;
        for (const QString &event : events) {
            if (event.section(u' ', 1, 1) == QString::number(session))
                mine << event;
        }
        return mine;
    }
    // The whole text must match: "status 7 done" is not found by "status 7".
    bool has(const QString &event) const { return events.contains(event); }
};

// At 16 kHz with two bytes a sample, a second of sound is 32000 bytes, so the eight seconds of
// silence count 256000.
qint64 dataBytes(const QString &wav)
{
    return QFileInfo(wav).size() - 44; // sox writes the plain 44-byte header
}

// Answers both questions with the same root, so the recognizer made by the real factory finds the
// test's user model and not the one of whoever runs the test.
class TestFolders final : public KnownFolders
{
public:
    explicit TestFolders(QString root)
        : m_root(std::move(root))
    {}
    QString applicationSupport() const override { return m_root; }
    QString temporary() const override { return m_root; }

private:
    QString m_root;
};

} // namespace

// The real PocketSphinx with its English model, fed espeak-ng's speech from WAV files through the
// same audio path as the microphone; and once through the sound server's default source.
class SpeechRecognizerTest : public QObject
{
    Q_OBJECT

private slots:
    // Makes everything the tests share. A skip here skips the whole class, since no test would
    // have its files or its model.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
            QSKIP("espeak-ng and sox make the speech; install both");
        // Looks only in the system's folder: the user model made below is links into the same
        // English files.
        if (!SpeechModels({systemModels}).find(QStringLiteral("en_US")))
            QSKIP("No English model (pocketsphinx-en-us)");
        QVERIFY(m_dir.isValid());
        const QString none = QStringLiteral("-n");
        // With -n sox reads no file, and trim cuts its endless silence to eight seconds.
        QVERIFY(sox({none}, path("silence.wav"), {QStringLiteral("trim"), "0", "8"}));
        QVERIFY(speak(sentence, path("spoken.wav")));
        const QStringList spoken = {path("spoken.wav")};
        QVERIFY(sox(spoken, path("sentence.wav"), {QStringLiteral("pad"), "0.5", "0.5"}));
        // Eight seconds of quiet after the sentence, far more than the pause that is to end the
        // session.
        QVERIFY(sox(spoken, path("trailing.wav"), {QStringLiteral("pad"), "0.5", "8"}));
        // The speech starts after four seconds, when a listening time of two seconds is already
        // over.
        QVERIFY(sox(spoken, path("late.wav"), {QStringLiteral("pad"), "4", "0"}));
        // Several inputs are joined one after another.
        QVERIFY(sox({path("sentence.wav"), path("sentence.wav"), path("sentence.wav")},
                    path("long.wav")));
        // A short beep: sound the detector takes for speech, in which the decoder finds no word.
        QVERIFY(sox({none}, path("beep.wav"),
                    {QStringLiteral("synth"), "0.3", "sine", "440", "pad", "2", "1"}));
        // The header promises the whole sentence; half of it is there.
        QFile whole(path("sentence.wav"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile truncated(path("truncated.wav"));
        QVERIFY(truncated.open(QIODevice::WriteOnly));
        // Drops half of the sound from the end and leaves the header alone: of 100044 bytes 50044
        // stay, while the header still announces 100000 bytes of sound.
        truncated.write(whole.readAll().chopped(int(dataBytes(whole.fileName()) / 2)));
        truncated.close();
        int exitCode = -1;
        // Calls sox directly, because the sox helper below always converts to the one format the
        // recognizer takes.
        run(QStringLiteral("sox"),
            {path("spoken.wav"), QStringLiteral("-r"), QStringLiteral("44100"),
             QStringLiteral("-c"), QStringLiteral("2"), path("stereo.wav")},
            &exitCode);
        QCOMPARE(exitCode, 0);

        // A model the user added: Romanian by the table, English files underneath.
        const QString english = systemModels + QStringLiteral("/en-us/");
        QVERIFY(QDir().mkpath(path("user/speech/ro-ro")));
        // A model has three parts, all named after its key: the acoustic model's folder, the
        // language model and the dictionary. Links are enough, and since the files are English,
        // the same sentence can be recognized under ro_RO.
        QVERIFY(QFile::link(english + QStringLiteral("en-us"), path("user/speech/ro-ro/ro-ro")));
        QVERIFY(QFile::link(english + QStringLiteral("en-us.lm.bin"),
                            path("user/speech/ro-ro/ro-ro.lm.bin")));
        QVERIFY(QFile::link(english + QStringLiteral("cmudict-en-us.dict"),
                            path("user/speech/ro-ro/cmudict-ro-ro.dict")));
    }

    void findsModelsThroughTheTable_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("userFiles");
        QTest::addColumn<QString>("expected"); // the language model found; empty: none

        // The order matters to the rows below, which leave out a part by cutting the list: mid(0,
        // 2) drops the dictionary, mid(1) the acoustic model.
        const QStringList complete = {QStringLiteral("de-de/de-de/mdef"),
                                      QStringLiteral("de-de/de-de.lm.bin"),
                                      QStringLiteral("de-de/cmudict-de-de.dict")};
        QTest::newRow("user's model") << "de_DE" << complete << "user:de-de/de-de.lm.bin";
        QTest::newRow("text language model")
            << "de_DE"
            << QStringList{QStringLiteral("de-de/de-de/mdef"), QStringLiteral("de-de/de-de.lm"),
                           QStringLiteral("de-de/cmudict-de-de.dict")}
            << "user:de-de/de-de.lm";
        QTest::newRow("no dictionary") << "de_DE" << complete.mid(0, 2) << QString();
        QTest::newRow("no acoustic model") << "de_DE" << complete.mid(1) << QString();
        // The system has an English model too, as initTestCase made sure, so this row shows which
        // folder wins.
        QTest::newRow("user's before the system's")
            << "en_US"
            << QStringList{QStringLiteral("en-us/en-us/mdef"), QStringLiteral("en-us/en-us.lm"),
                           QStringLiteral("en-us/cmudict-en-us.dict")}
            << "user:en-us/en-us.lm";
        // An incomplete model is passed over as a whole; its one file is not combined with the
        // system's parts.
        QTest::newRow("system's when the user's is incomplete")
            << "en_US" << QStringList{QStringLiteral("en-us/en-us.lm")}
            << "system:en-us/en-us.lm.bin";
        // Only the table's keys: a folder named like the caller's text is never looked for.
        QTest::newRow("not in the table")
            << "xx_XX"
            << QStringList{QStringLiteral("xx_XX/xx_XX/mdef"), QStringLiteral("xx_XX/xx_XX.lm.bin"),
                           QStringLiteral("xx_XX/cmudict-xx_XX.dict")}
            << QString();
        // The German files are complete here and in the next row, so only the spelling of the
        // locale can make the search fail.
        QTest::newRow("a path") << "../de-de" << complete << QString();
        QTest::newRow("other case") << "de_de" << complete << QString();
    }

    void findsModelsThroughTheTable()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, userFiles);
        QFETCH(QString, expected);
        QTemporaryDir user;
        for (const QString &file : userFiles) {
            QVERIFY(QDir(user.path()).mkpath(QFileInfo(file).path()));
            // Empty files do: the search goes by which files exist, not by what they hold.
            QFile created(user.filePath(file));
            QVERIFY(created.open(QIODevice::WriteOnly));
        }
        // The order of the folders is their precedence, the user's before the system's.
        const std::optional<SpeechModel> model =
            SpeechModels({user.path(), systemModels}).find(locale);
        if (expected.isEmpty()) {
            QVERIFY(!model);
            return;
        }
        QVERIFY(model);
        const QString root = expected.startsWith(u"user:") ? user.path() : systemModels;
        // Takes what follows the colon: "user:de-de/de-de.lm" becomes de-de/de-de.lm below the
        // user's folder.
        QCOMPARE(model->language, root + u'/' + expected.section(u':', 1));
    }

    void endsEachSessionOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("partialResults");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("listenMs");
        QTest::addColumn<QString>("error"); // empty: the final result has the reliable words
        // The most audio the session may take; 0: the whole file.
        QTest::addColumn<int>("endsByMs");

        // The pause of four seconds is longer than the half second of quiet after the sentence, so
        // the end of the file ends the session.
        QTest::newRow("speech to the end of the file")
            << "sentence.wav"
            << "en_US" << true << 4000 << 30000 << QString() << 0;
        QTest::newRow("without partial results")
            << "sentence.wav"
            << "en_US" << false << 4000 << 30000 << QString() << 0;
        QTest::newRow("a model the user added")
            << "sentence.wav"
            << "ro_RO" << true << 4000 << 30000 << QString() << 0;
        // The quiet after the speech must end it: 1.5 seconds of pause after the sentence come
        // well before the eight seconds of padding are over.
        QTest::newRow("pause after the speech")
            << "trailing.wav"
            << "en_US" << true << 1500 << 30000 << QString() << 7000;
        // Nothing is said, so the pause runs from the start and ends the session after two
        // seconds; 100 ms are left as a margin.
        QTest::newRow("silence only")
            << "silence.wav"
            << "en_US" << true << 2000 << 30000 << "error_speech_timeout" << 2100;
        // The pause is set far longer than the listening time, so that only the latter can end
        // this session.
        QTest::newRow("listening time up before the speech")
            << "late.wav"
            << "en_US" << true << 10000 << 2000 << "error_speech_timeout" << 2100;
        // One second of quiet follows the beep, less than the pause, so the file is read to its
        // end and the decoder's empty result becomes the error.
        QTest::newRow("sound without words")
            << "beep.wav"
            << "en_US" << true << 4000 << 30000 << "error_no_match" << 0;
        // The input ends before the length its header gives, which must be reported as an error
        // and not as a final result.
        QTest::newRow("the input breaks off")
            << "truncated.wav"
            << "en_US" << true << 4000 << 30000 << "error_audio" << 0;
    }

    void endsEachSessionOnce()
    {
        QFETCH(QString, file);
        QFETCH(QString, locale);
        QFETCH(bool, partialResults);
        QFETCH(int, pauseMs);
        QFETCH(int, listenMs);
        QFETCH(QString, error);
        QFETCH(int, endsByMs);

        // Declared before the recognizer, whose callbacks hold a reference to it, so it outlives
        // them. The other tests keep the same order.
        Recording recording;
        auto recognizer = makeRecognizer({path(file)}, recording);
        ListenOptions options;
        options.session = 41;
        options.locale = locale;
        options.partialResults = partialResults;
        options.pauseFor = std::chrono::milliseconds(pauseMs);
        options.listenFor = std::chrono::milliseconds(listenMs);
        // No value means the session started; a refusal would come back as its reason.
        QCOMPARE(listen(*recognizer, options, recording), std::nullopt);
        QVERIFY(recognizer->isListening());
        // "done" is the last event of a session, so once it is there the list is complete.
        QTRY_VERIFY_WITH_TIMEOUT(recording.has(QStringLiteral("status 41 done")), 30000);
        // A client that hears "done" must be able to start again, so the recognizer is already
        // idle by then.
        QVERIFY(!recognizer->isListening());

        // listening, the partial results, notListening, one ending, done: all of session 41.
        const QStringList events = recording.events;
        QCOMPARE(recording.of(41), events);
        QCOMPARE(events.first(), QStringLiteral("status 41 listening"));
        QCOMPARE(events.last(), QStringLiteral("status 41 done"));
        // Counted from the end, since the number of partial results varies. With six events, 0 is
        // listening, 1 and 2 are partials, 3 is notListening, 4 the ending and 5 done; mid(1, 6 -
        // 4) below takes the two partials.
        QCOMPARE(events.at(events.size() - 3), QStringLiteral("status 41 notListening"));
        const QString ending = events.at(events.size() - 2);
        const QStringList partials = events.mid(1, events.size() - 4);
        for (const QString &partial : partials)
            QVERIFY2(partial.startsWith(u"partial 41 "), qPrintable(events.join(u'\n')));
        if (error.isEmpty()) {
            QVERIFY2(ending.startsWith(u"final 41 "), qPrintable(ending));
            // Splitting at spaces makes each a whole word, not a part of a longer one.
            for (const QString &word : reliableWords)
                QVERIFY2(ending.split(u' ').contains(word), qPrintable(events.join(u'\n')));
            // Holds both ways: partial results come when asked for, and none come when not.
            // Checked only after recognized speech, as a session without words may have none to
            // give.
            QCOMPARE(partials.isEmpty(), !partialResults);
        } else {
            QCOMPARE(ending, QStringLiteral("error 41 ") + error);
        }

        const qint64 total = dataBytes(path(file));
        if (endsByMs == 0) {
            // When the input breaks off, the amount delivered before the error is left open.
            if (error != u"error_audio")
                QCOMPARE(m_delivered.load(), total);
        } else {
            // Less than the file shows that the session ended by itself, and the limit shows that
            // it did so in time: 2100 ms are 2100 * 16000 / 1000 * 2 = 67200 bytes.
            QCOMPARE_LT(m_delivered.load(), total);
            QCOMPARE_LE(m_delivered.load(), qint64(endsByMs) * AudioInput::sampleRate / 1000 * 2);
        }
    }

    void refusesToStart_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        // For a locale outside the table the message does not repeat the caller's text; for one in
        // the table, like fr_FR below, it names it.
        const QString noLanguage = QStringLiteral(
            "nu există un model de dictare pentru această limbă pe acest calculator");
        QTest::newRow("unknown locale") << "xx_XX"
                                        << "sentence.wav" << noLanguage;
        QTest::newRow("path as locale") << "../en-us"
                                        << "sentence.wav" << noLanguage;
        // French is in the table, so this row needs both model folders to be without a French
        // model.
        QTest::newRow("no model installed")
            << "fr_FR"
            << "sentence.wav"
            << "nu există un model de dictare pentru limba fr_FR pe acest calculator";
        QTest::newRow("input of another format")
            << "en_US"
            << "stereo.wav"
            << "fișierul audio nu este un WAV PCM mono de 16 kHz pe 16 biți";
        QTest::newRow("input missing") << "en_US"
                                       << "missing.wav"
                                       << "fișierul audio nu poate fi citit";
    }

    void refusesToStart()
    {
        QFETCH(QString, locale);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        Recording recording;
        auto recognizer = makeRecognizer({path(file)}, recording);
        ListenOptions options;
        options.locale = locale;
        QCOMPARE(listen(*recognizer, options, recording), reason);
        QVERIFY(!recognizer->isListening());
        // A session that never started reports nothing.
        recognizer.reset();
        // Delivers what may still be queued, so that a late callback would show in the comparison.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(recording.events, QStringList());
    }

    void stopsMidway_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("stop") << false;
        QTest::newRow("recogniser destroyed") << true;
    }

    // Three sentences one after another: the first fox is heard long before the file ends.
    void stopsMidway()
    {
        QFETCH(bool, destroy);
        Recording recording;
        auto recognizer = makeRecognizer({path("long.wav")}, recording);
        ListenOptions options;
        options.session = 3;
        // partialResults and the times keep their defaults. The wait below needs partial results
        // to see the word before the file ends.
        options.locale = QStringLiteral("en_US");
        QCOMPARE(listen(*recognizer, options, recording), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(recording.events.join(u'\n').contains(u"fox"), 30000);
        if (destroy) {
            recognizer.reset();
            // Destroying the recognizer must not return before its input is gone, or the input
            // could go on delivering audio to an object that no longer exists.
            QVERIFY(m_inputGone);
            // Taken before the queued events are delivered: a callback that arrives after the
            // destruction would make the lists differ.
            const QStringList before = recording.events;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCOMPARE(recording.events, before);
            // Destruction is no stop: the client hears of no ending.
            QVERIFY(!before.contains(QStringLiteral("status 3 notListening")));
            return;
        }
        // Only asks for the end; the final result and "done" follow, so the test waits for them.
        recognizer->stop();
        QTRY_VERIFY_WITH_TIMEOUT(recording.has(QStringLiteral("status 3 done")), 30000);
        const QStringList events = recording.events;
        QCOMPARE(events.at(events.size() - 3), QStringLiteral("status 3 notListening"));
        // What was heard before the stop is not lost but comes as the final result.
        QVERIFY2(events.at(events.size() - 2).startsWith(u"final 3 ") &&
                     events.at(events.size() - 2).contains(u"fox"),
                 qPrintable(events.join(u'\n')));
        // Shows that the stop cut the input short and did not let the file play out.
        QCOMPARE_LT(m_delivered.load(), dataBytes(path("long.wav")));
        recognizer->stop(); // harmless once idle
        QVERIFY(!recognizer->isListening());
    }

    void secondListenEndsTheFirst()
    {
        Recording recording;
        // One file for each session, in this order: the first is long enough to be interrupted.
        auto recognizer = makeRecognizer({path("long.wav"), path("sentence.wav")}, recording);
        ListenOptions first;
        first.session = 11;
        first.locale = QStringLiteral("en_US");
        QCOMPARE(listen(*recognizer, first, recording), std::nullopt);
        // Cut short in its first words, which must not spoil what the next session hears.
        QTRY_VERIFY_WITH_TIMEOUT(recording.events.join(u'\n').contains(u"partial 11 "), 30000);
        // A copy, so the sessions differ in their number alone.
        ListenOptions second = first;
        second.session = 12;
        QCOMPARE(listen(*recognizer, second, recording), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(recording.has(QStringLiteral("status 12 done")), 30000);

        // The first ends whole, under its own number, before the second starts.
        const QStringList events = recording.events;
        const QStringList ofFirst = recording.of(11);
        // If the first events are exactly those of session 11, none of session 12 came in between.
        QCOMPARE(events.mid(0, ofFirst.size()), ofFirst);
        QCOMPARE(ofFirst.first(), QStringLiteral("status 11 listening"));
        QCOMPARE(ofFirst.at(ofFirst.size() - 3), QStringLiteral("status 11 notListening"));
        QCOMPARE(ofFirst.last(), QStringLiteral("status 11 done"));
        const QStringList ofSecond = recording.of(12);
        // Together they make up the whole list, so no event carries another number.
        QCOMPARE(ofFirst.size() + ofSecond.size(), events.size());
        QCOMPARE(ofSecond.first(), QStringLiteral("status 12 listening"));
        QVERIFY2(ofSecond.at(ofSecond.size() - 2).startsWith(u"final 12 ") &&
                     ofSecond.at(ofSecond.size() - 2).contains(u"fox"),
                 qPrintable(events.join(u'\n')));
    }

    // The microphone path for real: the sentence played into the sound server's null sink is
    // recorded from its monitor. ./dev test starts such a server.
    void hearsThroughTheMicrophone()
    {
        int exitCode = -1;
        run(QStringLiteral("pactl"), {QStringLiteral("info")}, &exitCode);
        if (exitCode != 0)
            QSKIP("No PulseAudio server answers (pactl info); ./dev test starts one with a null "
                  "sink");
        // Qt offers no monitor as a microphone: a source remapped from the sink's monitor is one.
        const QString sink = run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
        // Kept to set it back at the end, since the default source belongs to the server and not
        // to this test.
        const QString source = run(QStringLiteral("pactl"), {QStringLiteral("get-default-source")});
        // Only a sink's monitor to record from (as ./dev test's server has): no microphone.
        if (source.endsWith(QLatin1String(".monitor")))
            QVERIFY(!permissionGranted());
        // pactl prints the number of the loaded module, which is needed to unload it.
        const QString module =
            run(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                 QStringLiteral("source_name=velmora_speech_test"),
                 QStringLiteral("master=%1.monitor").arg(sink)},
                &exitCode);
        QCOMPARE(exitCode, 0);
        // Runs however the test ends, also when a check below fails and returns early. It is set
        // up only once the module is loaded, so there is something to unload.
        const auto restore = qScopeGuard([&] {
            run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), source});
            run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
        });
        run(QStringLiteral("pactl"),
            {QStringLiteral("set-default-source"), QStringLiteral("velmora_speech_test")},
            &exitCode);
        QCOMPARE(exitCode, 0);
        // The same question as before the module was loaded; now the default source is no monitor
        // and counts as a microphone.
        QVERIFY(permissionGranted());

        TestFolders folders(path("user"));
        // The program's own factory, so the session uses the real microphone input and not a WAV
        // file.
        std::unique_ptr<SpeechRecognizer> recognizer = makeSpeechRecognizer(folders);
        Recording recording;
        const bool ready = QCoro::waitFor(recognizer->initialize(
            [&recording](quint64 session, QString code) {
                recording.events << QStringLiteral("error %1 %2").arg(session).arg(code);
            },
            [&recording](quint64 session, QString status) {
                recording.events << QStringLiteral("status %1 %2").arg(session).arg(status);
            }));
        QVERIFY(ready);
        ListenOptions options;
        options.session = 9;
        options.locale = QStringLiteral("en_US");
        // A microphone has no end of file, so the two seconds of quiet after the sentence are what
        // ends this session.
        options.pauseFor = 2s;
        // Listening starts before the player, or the first words could be missed.
        QCOMPARE(listen(*recognizer, options, recording), std::nullopt);
        QProcess player;
        player.start(QStringLiteral("paplay"), {path("sentence.wav")});
        QVERIFY(player.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(recording.has(QStringLiteral("status 9 done")), 30000);
        // The player has to end before its QProcess is destroyed, which would kill it.
        player.waitForFinished();
        const QStringList events = recording.events;
        const QString ending = events.at(events.size() - 2);
        QVERIFY2(ending.startsWith(u"final 9 "), qPrintable(events.join(u'\n')));
        for (const QString &word : reliableWords)
            QVERIFY2(ending.split(u' ').contains(word), qPrintable(events.join(u'\n')));
    }

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString path(const char *name) const { return path(QString::fromLatin1(name)); }

    // Every file the recogniser reads: 16 kHz, mono, 16-bit, dithered as a microphone's sound
    // never is digitally silent (the decoder does badly on exact zeros), the same on every run.
    static bool sox(const QStringList &inputs, const QString &output,
                    const QStringList &effects = {})
    {
        int exitCode = -1;
        // sox applies format options to the file named after them, so they stand between the
        // inputs and the output, and the effects come last. -R makes the dither's random numbers
        // the same on every run.
        run(QStringLiteral("sox"),
            QStringList{QStringLiteral("-R")} + inputs +
                QStringList{QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                            QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                            output} +
                effects,
            &exitCode);
        return exitCode == 0;
    }

    // Writes in the voice's own format. The recognizer is never given this file, only what sox
    // makes of it.
    static bool speak(const QString &text, const QString &wav)
    {
        int exitCode = -1;
        run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}, &exitCode);
        return exitCode == 0;
    }

    bool permissionGranted()
    {
        const std::unique_ptr<MicrophonePermission> permission = makeMicrophonePermission();
        return QCoro::waitFor(permission->request());
    }

    // A recogniser over the system's and the test's user models, whose input plays `files`, one
    // per session (the last one again when they run out).
    std::unique_ptr<PocketSphinxRecognizer> makeRecognizer(QStringList files, Recording &recording)
    {
        m_delivered = 0;
        m_inputGone = false;
        // Shared, because the function below outlives this call and takes a file from the same
        // list for each session.
        auto queue = std::make_shared<QStringList>(std::move(files));
        auto recognizer = std::make_unique<PocketSphinxRecognizer>(
            QStringList{path("user/speech"), systemModels}, [this, queue] {
                // The last file stays in the list: with A and B the sessions get A, B, B and so
                // on.
                const QString file = queue->size() > 1 ? queue->takeFirst() : queue->first();
                auto input = std::make_unique<WavFileInput>(file);
                // Set back for each input, so after a second session the count is that session's
                // alone.
                m_delivered = 0;
                m_inputGone = false;
                // The input is also the context, so the counting runs on the input's thread and
                // the connection ends with it.
                connect(input.get(), &AudioInput::chunk, input.get(),
                        [this](const QByteArray &pcm) { m_delivered += pcm.size(); });
                // A queued call to an object being destroyed would be dropped, so this one has to
                // run directly.
                connect(
                    input.get(), &QObject::destroyed, input.get(), [this] { m_inputGone = true; },
                    Qt::DirectConnection);
                return std::unique_ptr<AudioInput>(std::move(input));
            });
        // The callbacks keep a reference to the caller's recording, which must live as long as the
        // recognizer.
        const bool ready = QCoro::waitFor(recognizer->initialize(
            [&recording](quint64 session, QString code) {
                recording.events << QStringLiteral("error %1 %2").arg(session).arg(code);
            },
            [&recording](quint64 session, QString status) {
                recording.events << QStringLiteral("status %1 %2").arg(session).arg(status);
            }));
        // Only a warning, because QVERIFY returns without a value and cannot be used in a function
        // that gives one back.
        if (!ready)
            qWarning("initialize failed");
        return recognizer;
    }

    // Waits for the start only and gives back the reason of a refusal, or no value. Results go on
    // arriving in the recording afterwards.
    static std::optional<QString> listen(SpeechRecognizer &recognizer, ListenOptions options,
                                         Recording &recording)
    {
        return QCoro::waitFor(
            recognizer.listen(options, [&recording](quint64 session, SpeechResult result) {
                // The words are filled in last, so a percent sign in them is not taken for a
                // placeholder.
                recording.events << QStringLiteral("%1 %2 %3")
                                        .arg(result.final ? u"final" : u"partial")
                                        .arg(session)
                                        .arg(result.words);
            }));
    }

    QTemporaryDir m_dir;
    // Bytes of sound the latest input has handed out. Atomic, like the flag below, because the
    // input may live on another thread than the tests that read it.
    std::atomic<qint64> m_delivered = 0;
    std::atomic<bool> m_inputGone = false;
};

QTEST_GUILESS_MAIN(SpeechRecognizerTest)
#include "test_speech_recognizer.moc"
