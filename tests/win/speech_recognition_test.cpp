// Dictation: the locale table, sessions driven by a scripted recogniser (Wine has none) for the
// order and count of what the caller is told, SAPI itself as Wine offers it, and the microphone
// privacy check against Wine's registry with and without an input device.
#include "platform/win/registry.h"
#include "platform/win/speech_recognition.h"
#include "win_test.h"

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

using namespace velmora;
using namespace std::chrono_literals;
using Kind = win::RecognitionEvent::Kind;

namespace {

// Wine's ntdll exports this function and the one in Windows does not.
bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Everything the caller is told, as lines, in order.
class Recorder final : public win::SpeechListener
{
public:
    void started(std::uint64_t session, std::optional<win::SpeechFailure> failure) override
    {
        // A good start is the bare "8 started"; a failed one carries code and reason on the same
        // line, as in "8 started error_language_not_supported motiv". Waiting for the bare line
        // therefore never matches a failure.
        add(std::to_string(session) + " started" +
            (failure ? " " + failure->code + " " + test::utf8(failure->reason) : ""));
    }
    void result(std::uint64_t session, const std::wstring &words, bool final) override
    {
        add(std::to_string(session) + (final ? " final " : " partial ") + test::utf8(words));
    }
    void error(std::uint64_t session, const std::string &code) override
    {
        add(std::to_string(session) + " error " + code);
    }
    void status(std::uint64_t session, const std::string &status) override
    {
        add(std::to_string(session) + " " + status);
    }

    std::vector<std::string> lines() const
    {
        // Hands out a copy, because the session's thread may add lines while the test compares.
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool has(const std::string &line) const
    {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    // Matches a whole line anywhere in the list and says nothing about order; the order is checked
    // by comparing lines() once the last expected line is there.
    bool waitFor(const std::string &line) const
    {
        return test::waitUntil([&] { return has(line); }, 15000);
    }

private:
    void add(std::string line)
    {
        const std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A recogniser the test speaks for: events and the audio clock are set from the test's thread.
struct Script
{
    // Guards events and audio, which both threads change or read during a session. The settings
    // for opening and stopping are changed by the test only while no session is using them, and
    // openedLanguage is read after a recorded line shows that open() has run.
    std::mutex mutex;
    std::deque<win::RecognitionEvent> events;
    std::chrono::milliseconds audio{0};
    // What the recogniser still says once the audio is stopped; the stream end follows.
    std::vector<win::RecognitionEvent> afterStop;
    bool endStreamOnStop = true;
    std::optional<win::SpeechFailure> openFailure;
    std::optional<LANGID> openedLanguage;
    std::atomic<int> audioReads{0};
    std::atomic<int> engines{0};
    std::atomic<int> stops{0};
    // An auto-reset event: one wait uses it up, and several signals before that wait count as one.
    // takeEvents therefore has to empty the whole queue at each call.
    HANDLE signal = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    ~Script() { CloseHandle(signal); }

    void say(win::RecognitionEvent event)
    {
        {
            const std::lock_guard lock(mutex);
            events.push_back(std::move(event));
        }
        // Signalled after the event is queued; the other way round, a woken session could find the
        // queue empty and sleep on with the event waiting.
        SetEvent(signal);
    }
    void advanceTo(std::chrono::milliseconds position)
    {
        {
            const std::lock_guard lock(mutex);
            audio = position;
        }
        // No event is queued here, but the signal still wakes a waiting session to look at the new
        // time.
        SetEvent(signal);
    }
    // Moves the audio clock and waits until a listening session has looked at it twice, so
    // whatever it decided on the new time has been delivered.
    void advanceWhileListening(std::chrono::milliseconds position)
    {
        // One further read could still have taken the old position, so two are awaited: with 5
        // reads before, the wait ends at 7.
        const int before = audioReads;
        advanceTo(position);
        CHECK(test::waitUntil([&] { return audioReads >= before + 2; }));
    }
};

// Keeps nothing of its own: all state is in the shared Script, so the test can look at it after
// the session has dropped its engine, and a second session's engine goes on with the same script.
class ScriptedEngine final : public win::RecognitionEngine
{
public:
    explicit ScriptedEngine(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {}

    std::optional<win::SpeechFailure> open(const win::SpeechLanguage &language) override
    {
        // Noted before the failure is returned, so a test can see which language was asked for
        // even when opening is refused.
        m_script->openedLanguage = language.language;
        return m_script->openFailure;
    }
    HANDLE notification() override { return m_script->signal; }
    std::vector<win::RecognitionEvent> takeEvents() override
    {
        const std::lock_guard lock(m_script->mutex);
        // Copied and cleared under one lock, so each event is handed out once and none queued in
        // between is lost.
        std::vector<win::RecognitionEvent> taken(m_script->events.begin(), m_script->events.end());
        m_script->events.clear();
        return taken;
    }
    std::chrono::milliseconds audioPosition() override
    {
        ++m_script->audioReads;
        const std::lock_guard lock(m_script->mutex);
        return m_script->audio;
    }
    void stopAudio() override
    {
        ++m_script->stops;
        const std::lock_guard lock(m_script->mutex);
        // The late words go in ahead of the stream end, as they would be lost to a session that
        // finishes at streamEnd.
        for (const win::RecognitionEvent &event : m_script->afterStop)
            m_script->events.push_back(event);
        if (m_script->endStreamOnStop)
            m_script->events.push_back({Kind::streamEnd, {}, m_script->audio});
        // Wakes the session for the words and the stream end just queued, which it would otherwise
        // not be told of.
        SetEvent(m_script->signal);
    }

private:
    std::shared_ptr<Script> m_script;
};

win::RecognitionEngineFactory scripted(const std::shared_ptr<Script> &script)
{
    // The lambda shares ownership of the script, so the script and its signal outlive each engine
    // made from it. The count shows whether a start got as far as asking for an engine.
    return [script] {
        ++script->engines;
        return std::make_unique<ScriptedEngine>(script);
    };
}

win::SpeechSessionOptions options(std::uint64_t session, std::string locale = "ro_RO")
{
    win::SpeechSessionOptions result;
    result.session = session;
    result.locale = std::move(locale);
    return result;
}

void localeTable()
{
    test::beginCase("locale table");
    const std::pair<const char *, LANGID> known[] = {
        {"en_US", 0x0409}, {"ro_RO", 0x0418}, {"en_GB", 0x0809}, {"fr_FR", 0x040C},
        {"de_DE", 0x0407}, {"es_ES", 0x0C0A}, {"it_IT", 0x0410}, {"hu_HU", 0x040E}};
    for (const auto &[locale, language] : known) {
        const win::SpeechLanguage *entry = win::speechLanguage(locale);
        CHECK(entry != nullptr);
        if (entry)
            CHECK_EQ(entry->language, language);
    }

    // Refused before any thread, COM or recogniser exists.
    const char *refused[] = {"",      "xx_YY",  "../../x",   "en-US",
                             "EN_us", "ro_RO ", "ro_RO\\..", "HKEY_LOCAL_MACHINE\\SOFTWARE",
                             "ro"};
    auto script = std::make_shared<Script>();
    Recorder recorder;
    {
        // The inner block destroys the recogniser object before the checks below, so no session
        // could still add a line or make an engine after they have looked.
        win::SpeechRecognition recognition(recorder, scripted(script));
        for (const char *locale : refused) {
            test::beginCase(std::string("refused locale \"") + locale + "\"");
            // The lookup takes exact names only: a hyphen, other letter case, a trailing blank or
            // the language alone is enough to be refused.
            CHECK(win::speechLanguage(locale) == nullptr);
            // An unknown locale is refused in the return value and the listener hears nothing. A
            // failure to open a known one comes later, through started().
            const std::optional<win::SpeechFailure> failure = recognition.start(options(7, locale));
            CHECK(failure.has_value());
            if (failure) {
                CHECK_EQ(failure->code, std::string("error_language_not_supported"));
                CHECK_EQ(failure->reason,
                         std::wstring(L"limba cerută pentru dictare nu este cunoscută"));
            }
        }
    }
    CHECK_EQ(script->engines.load(), 0);
    CHECK_EQ(recorder.lines(), std::vector<std::string>{});
}

// Plays each row against a clock that moves only when told to, and checks both sides of the end:
// one millisecond before it the session must still listen, and at it the session must finish. No
// real waiting for the pauses is needed.
void sessionEnds()
{
    // Sound events carry the audio position the pause is counted from; the word events below all
    // carry 0, so they do not move it.
    const auto sound = [](Kind kind, std::chrono::milliseconds at) {
        return win::RecognitionEvent{kind, {}, at};
    };
    const auto words = [](Kind kind, const wchar_t *text) {
        return win::RecognitionEvent{kind, text, 0ms};
    };
    struct Row
    {
        const char *name;
        bool partialResults;
        std::vector<win::RecognitionEvent> said;
        // The audio clock just before and at the end of the session.
        std::chrono::milliseconds stillListening;
        std::chrono::milliseconds ends;
        std::vector<std::string> expected;
    };
    // The pause is 4000 ms after the last sound ended, or from the start if there was none: 2500 +
    // 4000 = 6500, 3000 + 4000 = 7000, 900 + 4000 = 4900. Sound that never ends runs to the limit
    // of 30000. A hypothesis is replaced by the next one, a recognised phrase stays and later ones
    // join it, and a recognition equal to the last partial text adds no line.
    const Row rows[] = {
        {"silence only: no speech at the pause",
         true,
         {},
         3999ms,
         4000ms,
         {"1 started", "1 listening", "1 notListening", "1 error error_speech_timeout", "1 done"}},
        {"sound without words: no match, the pause counted from the end of the sound",
         true,
         {sound(Kind::soundStart, 1000ms), sound(Kind::soundEnd, 2500ms),
          words(Kind::falseRecognition, L"")},
         6499ms,
         6500ms,
         {"1 started", "1 listening", "1 notListening", "1 error error_no_match", "1 done"}},
        {"phrases add up into the final words",
         true,
         {sound(Kind::soundStart, 100ms), words(Kind::hypothesis, L"bună"),
          words(Kind::hypothesis, L"bună ziua"), words(Kind::recognition, L"bună ziua"),
          words(Kind::hypothesis, L"ce"), words(Kind::recognition, L"ce faci"),
          sound(Kind::soundEnd, 3000ms)},
         6999ms,
         7000ms,
         {"1 started", "1 listening", "1 partial bună", "1 partial bună ziua",
          "1 partial bună ziua ce", "1 partial bună ziua ce faci", "1 notListening",
          "1 final bună ziua ce faci", "1 done"}},
        {"without partial results only the final words",
         false,
         {sound(Kind::soundStart, 100ms), words(Kind::hypothesis, L"salut"),
          words(Kind::recognition, L"salut"), sound(Kind::soundEnd, 900ms)},
         4899ms,
         4900ms,
         {"1 started", "1 listening", "1 notListening", "1 final salut", "1 done"}},
        {"sound that never ends: the listening limit",
         true,
         {sound(Kind::soundStart, 0ms), words(Kind::recognition, L"unu")},
         29999ms,
         30000ms,
         {"1 started", "1 listening", "1 partial unu", "1 notListening", "1 final unu", "1 done"}},
    };
    for (const Row &row : rows) {
        test::beginCase(std::string("session: ") + row.name);
        auto script = std::make_shared<Script>();
        // Declared before the recognition object here and in the cases below, so it is destroyed
        // after it: the session's thread reports to the recorder until that object is gone.
        Recorder recorder;
        win::SpeechRecognition recognition(recorder, scripted(script));
        win::SpeechSessionOptions sessionOptions = options(1);
        sessionOptions.partialResults = row.partialResults;
        // An empty result means that the session was accepted; what becomes of it arrives through
        // the recorder.
        CHECK(!recognition.start(sessionOptions));
        CHECK(recorder.waitFor("1 listening"));
        CHECK_EQ(script->openedLanguage, std::optional<LANGID>(0x0418));
        for (const win::RecognitionEvent &event : row.said)
            script->say(event);
        // The clock moves only after all the row's events are queued, so the session judges the
        // new time with them at hand.
        script->advanceWhileListening(row.stillListening);
        CHECK(!recorder.has("1 notListening"));
        script->advanceTo(row.ends);
        // "done" is the last line of a session, so the list is complete once it has come.
        CHECK(recorder.waitFor("1 done"));
        CHECK_EQ(recorder.lines(), row.expected);
        // The audio is stopped once also when the session ends by itself and nobody called stop().
        CHECK_EQ(script->stops.load(), 1);
    }
}

void stopAndFailures()
{
    {
        test::beginCase("stop: ends early with what was heard, recognised after the audio stopped");
        auto script = std::make_shared<Script>();
        // Delivered only when the audio stops, so these words arrive after "3 notListening" and
        // must still reach the final text.
        script->afterStop = {{Kind::recognition, L"până aici", 0ms}};
        Recorder recorder;
        win::SpeechRecognition recognition(recorder, scripted(script));
        recognition.stop(); // idle: nothing happens
        CHECK(!recognition.start(options(3)));
        CHECK(recorder.waitFor("3 listening"));
        script->say({Kind::soundStart, {}, 0ms});
        script->say({Kind::recognition, L"am ajuns", 0ms});
        // Stopping before this line had come would leave it open whether the phrase counts as
        // heard before or after the stop.
        CHECK(recorder.waitFor("3 partial am ajuns"));
        recognition.stop();
        CHECK(recorder.waitFor("3 done"));
        recognition.stop(); // after the end: nothing more
        CHECK_EQ(recorder.lines(),
                 (std::vector<std::string>{"3 started", "3 listening", "3 partial am ajuns",
                                           "3 notListening", "3 partial am ajuns până aici",
                                           "3 final am ajuns până aici", "3 done"}));
    }
    {
        test::beginCase("stop while a phrase is still a hypothesis: the hypothesis is kept");
        auto script = std::make_shared<Script>();
        Recorder recorder;
        win::SpeechRecognition recognition(recorder, scripted(script));
        CHECK(!recognition.start(options(4)));
        CHECK(recorder.waitFor("4 listening"));
        // No recognition follows it, only the stream end that stopAudio queues, so the final text
        // can come from nowhere but the hypothesis.
        script->say({Kind::hypothesis, L"jumătate", 0ms});
        CHECK(recorder.waitFor("4 partial jumătate"));
        recognition.stop();
        CHECK(recorder.waitFor("4 done"));
        CHECK(recorder.has("4 final jumătate"));
    }
    {
        test::beginCase("a recogniser that never ends its stream still ends the session");
        auto script = std::make_shared<Script>();
        // stopAudio then queues nothing, and the session has to give up waiting by its own time
        // limit, within the 15 seconds that waitFor allows.
        script->endStreamOnStop = false;
        Recorder recorder;
        win::SpeechRecognition recognition(recorder, scripted(script));
        CHECK(!recognition.start(options(5)));
        CHECK(recorder.waitFor("5 listening"));
        recognition.stop();
        CHECK(recorder.waitFor("5 done"));
        // Stopping before any sound gives the same error as a silent pause.
        CHECK_EQ(recorder.lines(),
                 (std::vector<std::string>{"5 started", "5 listening", "5 notListening",
                                           "5 error error_speech_timeout", "5 done"}));
    }
    {
        test::beginCase("the microphone fails: error_audio, even with words heard");
        auto script = std::make_shared<Script>();
        Recorder recorder;
        win::SpeechRecognition recognition(recorder, scripted(script));
        CHECK(!recognition.start(options(6)));
        CHECK(recorder.waitFor("6 listening"));
        script->say({Kind::recognition, L"ceva", 0ms});
        // The session ends without a call to stop(). The phrase was already told as a partial
        // result, but no "6 final" line may follow it.
        script->say({Kind::audioFailed, {}, 0ms});
        CHECK(recorder.waitFor("6 done"));
        CHECK_EQ(recorder.lines(),
                 (std::vector<std::string>{"6 started", "6 listening", "6 partial ceva",
                                           "6 notListening", "6 error error_audio", "6 done"}));
    }
    {
        test::beginCase("the recogniser cannot open: only the failure, then a new session works");
        auto script = std::make_shared<Script>();
        script->openFailure = win::SpeechFailure{"error_language_not_supported", L"motiv"};
        Recorder recorder;
        win::SpeechRecognition recognition(recorder, scripted(script));
        // The locale is in the table, so start() accepts it and the refusal comes from open().
        // Such a session has a single line, with neither "listening" nor "done".
        CHECK(!recognition.start(options(8, "hu_HU")));
        CHECK(recorder.waitFor("8 started error_language_not_supported motiv"));
        CHECK_EQ(script->openedLanguage, std::optional<LANGID>(0x040E));
        // Cleared only after the failure was reported, when the first session has already read it.
        script->openFailure.reset();
        CHECK(!recognition.start(options(9)));
        CHECK(recorder.waitFor("9 listening"));
        recognition.stop();
        CHECK(recorder.waitFor("9 done"));
        CHECK_EQ(recorder.lines(),
                 (std::vector<std::string>{"8 started error_language_not_supported motiv",
                                           "9 started", "9 listening", "9 notListening",
                                           "9 error error_speech_timeout", "9 done"}));
    }
    {
        test::beginCase("a new session stops the running one first, which ends as usual");
        auto script = std::make_shared<Script>();
        Recorder recorder;
        win::SpeechRecognition recognition(recorder, scripted(script));
        CHECK(!recognition.start(options(10)));
        CHECK(recorder.waitFor("10 listening"));
        script->say({Kind::recognition, L"primul", 0ms});
        CHECK(recorder.waitFor("10 partial primul"));
        // Started without a stop() in between: session 10 must deliver its final words and "done"
        // before "11 started" appears.
        CHECK(!recognition.start(options(11, "en_US")));
        CHECK(recorder.waitFor("11 listening"));
        // Both engines write to the same script, so this is now the language of the second one,
        // en_US.
        CHECK_EQ(script->openedLanguage, std::optional<LANGID>(0x0409));
        // Session 11 is still listening here, but with nothing said and the clock at 0 it has no
        // more to tell.
        CHECK_EQ(recorder.lines(),
                 (std::vector<std::string>{"10 started", "10 listening", "10 partial primul",
                                           "10 notListening", "10 final primul", "10 done",
                                           "11 started", "11 listening"}));
    }
    {
        test::beginCase("destroyed while listening: nothing more is delivered");
        auto script = std::make_shared<Script>();
        Recorder recorder;
        {
            win::SpeechRecognition recognition(recorder, scripted(script));
            CHECK(!recognition.start(options(12)));
            CHECK(recorder.waitFor("12 listening"));
            script->say({Kind::recognition, L"pierdut", 0ms});
            CHECK(recorder.waitFor("12 partial pierdut"));
        }
        // The session's thread has ended with the object: this list is complete.
        CHECK_EQ(recorder.lines(),
                 (std::vector<std::string>{"12 started", "12 listening", "12 partial pierdut"}));
    }
}

const std::wstring recognizersKey = L"SOFTWARE\\Microsoft\\Speech\\Recognizers";

// Under Wine: no recogniser class and no recogniser category, so sessions fail at once and
// cleanly. A recogniser token of the test's own shows the language search.
void sapiAsOffered()
{
    test::beginCase("SAPI: a session starts or fails cleanly");
    const bool available = win::recognitionAvailable();
    std::printf("SAPI recognition available: %s\n", available ? "yes" : "no");
    {
        Recorder recorder;
        // No factory is passed, so this session uses the real recogniser and not the scripted one.
        win::SpeechRecognition recognition(recorder);
        CHECK(!recognition.start(options(20, "en_US")));
        CHECK(test::waitUntil([&] { return !recorder.lines().empty(); }, 30000));
        std::vector<std::string> lines = recorder.lines();
        // Keeps front() valid below when nothing arrived in time; the failed wait above has
        // already been noted.
        if (lines.empty())
            lines.push_back("(nothing)");
        std::printf("SAPI en_US session: %s\n", lines.front().c_str());
        // Only a start without failure gives this exact line, since a failure would add its code
        // and reason.
        if (lines.front() == "20 started") {
            recognition.stop();
            CHECK(recorder.waitFor("20 done"));
            const auto all = recorder.lines();
            CHECK_EQ(std::count(all.begin(), all.end(), std::string("20 done")), 1L);
        } else {
            // A session that failed to start must say nothing beyond that one line.
            CHECK_EQ(lines.size(), std::size_t(1));
        }
        if (underWine()) {
            CHECK(!available);
            CHECK_EQ(lines, (std::vector<std::string>{
                                "20 started error_not_available recunoașterea vorbirii nu este "
                                "disponibilă pe acest calculator"}));
        }
    }
    // What follows writes below HKEY_LOCAL_MACHINE and deletes the whole Recognizers key, so it
    // must not run on a real Windows.
    if (!underWine())
        return;

    test::beginCase("SAPI under Wine: the recogniser is searched by language");
    HKEY key = nullptr;
    const std::wstring tokenKey = recognizersKey + L"\\Tokens\\VelmoraTestRecognizer\\Attributes";
    CHECK(RegCreateKeyExW(HKEY_LOCAL_MACHINE, tokenKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, &key, nullptr) == ERROR_SUCCESS);
    // Language ids in hexadecimal without a prefix, parted by semicolons. 409 is the 0x0409 of
    // en_US; the 418 of ro_RO is left out, so the first session below finds no recogniser and the
    // second one does.
    const std::wstring languagesValue = L"809;409;9";
    RegSetValueExW(key, L"Language", 0, REG_SZ,
                   reinterpret_cast<const BYTE *>(languagesValue.c_str()),
                   static_cast<DWORD>((languagesValue.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    {
        Recorder recorder;
        win::SpeechRecognition recognition(recorder);
        // The locale itself is known, so start() accepts it; the missing model is found only when
        // the session opens the recogniser.
        CHECK(!recognition.start(options(21, "ro_RO")));
        CHECK(recorder.waitFor("21 started error_language_not_supported nu există un model de "
                               "dictare pentru limba română pe acest calculator"));
        // The language is installed; Wine's missing recogniser class is what fails now.
        CHECK(!recognition.start(options(22, "en_US")));
        CHECK(recorder.waitFor("22 started error_not_available recunoașterea vorbirii nu este "
                               "disponibilă pe acest calculator"));
        CHECK_EQ(recorder.lines().size(), std::size_t(2));
    }
    // A registered token alone must not count as available recognition.
    CHECK(!win::recognitionAvailable());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, recognizersKey.c_str());
}

// The same path is used in both hives: the user's own choice and the one for the whole device. The
// NonPackaged key below it holds the choice for desktop programs.
const std::wstring consentKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\"
                                L"CapabilityAccessManager\\ConsentStore\\microphone";

// Sets a consent value for the duration of a case and puts back what was there.
class ConsentValue
{
public:
    ConsentValue(HKEY hive, std::wstring key)
        : m_hive(hive)
        , m_key(std::move(key))
    {
        wchar_t value[64] = {};
        DWORD size = sizeof(value);
        // Without a string value here m_saved stays empty, and the destructor then deletes the
        // value instead of leaving an empty one behind.
        if (RegGetValueW(m_hive, m_key.c_str(), L"Value", RRF_RT_REG_SZ, nullptr, value, &size) ==
            ERROR_SUCCESS)
            m_saved = value;
    }
    ~ConsentValue()
    {
        if (m_saved)
            set(*m_saved);
        else
            RegDeleteKeyValueW(m_hive, m_key.c_str(), L"Value");
    }
    // Makes the key if it is missing. Returns false when it cannot be written, as in the machine's
    // hive without administrator rights.
    bool set(const std::wstring &value)
    {
        HKEY handle = nullptr;
        if (RegCreateKeyExW(m_hive, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                            nullptr) != ERROR_SUCCESS)
            return false;
        const LSTATUS status = RegSetValueExW(
            handle, L"Value", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
        return status == ERROR_SUCCESS;
    }

private:
    HKEY m_hive;
    std::wstring m_key;
    std::optional<std::wstring> m_saved;
};

// The consent cases in this process, with the input devices it has.
void consentCases()
{
    const UINT devices = waveInGetNumDevs();
    std::printf("waveInGetNumDevs: %u\n", devices);
    const bool device = devices > 0;
    // These three live to the end of the function, so the user's settings come back even after the
    // deletions in the last case.
    ConsentValue all(HKEY_CURRENT_USER, consentKey);
    ConsentValue desktop(HKEY_CURRENT_USER, consentKey + L"\\NonPackaged");
    ConsentValue machine(HKEY_LOCAL_MACHINE, consentKey);
    struct Row
    {
        const char *name;
        const wchar_t *all;
        const wchar_t *desktop;
        const wchar_t *machine;
        bool allowed;
    };
    // One denial in any of the three places is enough, in whatever letter case. "Prompt" is not a
    // denial, so that row depends on the device alone, like the first one.
    const Row rows[] = {
        {"allowed everywhere", L"Allow", L"Allow", L"Allow", device},
        {"denied to every program", L"Deny", L"Allow", L"Allow", false},
        {"denied to desktop programs", L"Allow", L"Deny", L"Allow", false},
        {"denied on the device", L"Allow", L"Allow", L"Deny", false},
        {"written in another case", L"Allow", L"deny", L"Allow", false},
        {"unknown value", L"Prompt", L"Allow", L"Allow", device},
    };
    for (const Row &row : rows) {
        test::beginCase(std::string("microphone: ") + row.name + (device ? "" : ", no device"));
        CHECK(all.set(row.all));
        CHECK(desktop.set(row.desktop));
        const bool machineWritten = machine.set(row.machine);
        // Only the row that needs a machine-wide denial is skipped when the write fails; the
        // others are checked against whatever value is there.
        if (!machineWritten && std::wstring(row.machine) == L"Deny")
            continue; // not an administrator on Windows
        CHECK_EQ(win::microphoneAllowed(), row.allowed);
    }
    test::beginCase("microphone: nothing set");
    // With no value in any place the microphone counts as allowed, so the answer is whether a
    // device exists.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, consentKey.c_str(), L"Value");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, (consentKey + L"\\NonPackaged").c_str(), L"Value");
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, consentKey.c_str(), L"Value");
    CHECK_EQ(win::microphoneAllowed(), device);
}

// Under Wine the test runs with one input device (CTest points ALSA at a null device); a child
// started with Wine's audio driver switched off has none.
void microphoneWithoutDevice()
{
    test::beginCase("microphone under Wine, without an input device");
    const std::wstring driversKey = L"Software\\Wine\\Drivers";
    // Kept so that it can be put back below; an empty optional means there was no value, and then
    // the value is deleted.
    const std::optional<std::wstring> driver = win::readUserString(driversKey, L"Audio");
    CHECK(win::writeUserString(driversKey, L"Audio", L""));
    // Starts this same test program again. The switch and the word after it make three arguments
    // with the program's name, which is what wmain looks for; the word itself is not read.
    test::Child child =
        test::launch(test::siblingProgram(L"win_speech_recognition.exe"), L"--microphone none");
    CHECK(child.started());
    // The driver setting must stay off until the child has ended, so it is restored only after
    // this wait. The exit code is what test::finish returned in the child.
    CHECK_EQ(child.waitForExit(60000), std::optional<DWORD>(0));
    if (driver)
        win::writeUserString(driversKey, L"Audio", *driver);
    else
        win::deleteUserValue(driversKey, L"Audio");
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // The child of microphoneWithoutDevice.
    if (argc == 3 && std::wstring(argv[1]) == L"--microphone") {
        test::beginCase("no input device");
        // Shows that switching off the driver worked; otherwise the consent cases would only
        // repeat those of the parent.
        CHECK_EQ(waveInGetNumDevs(), 0u);
        // The child runs these cases and ends, without reaching microphoneWithoutDevice, so it
        // starts no further child.
        consentCases();
        return test::finish();
    }
    localeTable();
    sessionEnds();
    stopAndFailures();
    sapiAsOffered();
    if (underWine()) {
        test::beginCase("Wine's input devices (CTest gives it ALSA's null device)");
        // Without a device each consent row would expect a refusal, and the allowed cases would go
        // untested in this process.
        CHECK(waveInGetNumDevs() > 0);
    }
    consentCases();
    if (underWine())
        microphoneWithoutDevice();
    return test::finish();
}
