/*
 * Runs dictation sessions on a worker thread and reports them to a listener. Starting a session
 * checks the locale, ends the previous session and launches a thread that enters COM, opens an
 * engine and listens. The listening loop folds engine events into text until a stop, a limit or a
 * failure, then drains the engine and reports one final text or error before "done". Listener
 * calls pass through one mutex and flag, which lets the destructor silence them before it joins.
 * The stop event is shared by both threads and is closed only after the join.
 */
#include "speech_recognition.h"

#include "registry.h"

#include <mmsystem.h>
#include <sapi.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <utility>

namespace velmora::win {

namespace {

using namespace std::chrono_literals;

// The locale is matched exactly, so "en-US" finds nothing. The number is compared with the
// languages a recogniser lists, and the name goes into the message for a missing model. The array
// size must follow the number of rows.
constexpr std::array<SpeechLanguage, 16> languages{{
    {"en_US", 0x0409, L"engleză (Statele Unite)"},
    {"en_GB", 0x0809, L"engleză (Regatul Unit)"},
    {"en_AU", 0x0C09, L"engleză (Australia)"},
    {"en_CA", 0x1009, L"engleză (Canada)"},
    {"ro_RO", 0x0418, L"română"},
    {"fr_FR", 0x040C, L"franceză"},
    {"fr_CA", 0x0C0C, L"franceză (Canada)"},
    {"de_DE", 0x0407, L"germană"},
    {"es_ES", 0x0C0A, L"spaniolă"},
    {"es_MX", 0x080A, L"spaniolă (Mexic)"},
    {"it_IT", 0x0410, L"italiană"},
    {"hu_HU", 0x040E, L"maghiară"},
    {"pt_BR", 0x0416, L"portugheză (Brazilia)"},
    {"ja_JP", 0x0411, L"japoneză"},
    {"zh_CN", 0x0804, L"chineză (simplificată)"},
    {"zh_TW", 0x0404, L"chineză (tradițională)"},
}};

const wchar_t *const unknownLanguageReason = L"limba cerută pentru dictare nu este cunoscută";
const wchar_t *const notAvailableReason =
    L"recunoașterea vorbirii nu este disponibilă pe acest calculator";
const wchar_t *const microphoneReason = L"microfonul nu poate fi folosit pentru dictare";
const wchar_t *const startReason = L"recunoașterea vorbirii nu a putut porni";

// SAPI may never end a stream that was stopped; the session ends anyway after this.
constexpr auto drainLimit = 2000ms;
// How often the pause and the listening limit are looked at while nothing else happens.
constexpr DWORD audioCheckMs = 100;

// Owns one COM reference and releases it on reset or destruction. Copying is forbidden because no
// AddRef is made, so a copy would release the same reference twice.
template<class Interface> class Com
{
public:
    Com() = default;
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    ~Com() { reset(); }
    void reset()
    {
        if (m_pointer)
            m_pointer->Release();
        m_pointer = nullptr;
    }
    // For out-parameters: the held reference is released first, so the callee's overwrite leaks
    // nothing. Calling this merely to look at the pointer would therefore lose it.
    Interface **put()
    {
        reset();
        return &m_pointer;
    }
    void **putVoid() { return reinterpret_cast<void **>(put()); }
    Interface *operator->() const { return m_pointer; }
    Interface *get() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    Interface *m_pointer = nullptr;
};

// Owns a string from the COM task allocator; freeing null is allowed, so an unfilled one needs no
// check.
struct CoTaskText
{
    wchar_t *text = nullptr;
    ~CoTaskText() { CoTaskMemFree(text); }
};

// "409;9" holds 0x409.
bool languageListHolds(const wchar_t *list, LANGID language)
{
    std::wstring_view rest(list);
    while (!rest.empty()) {
        // The last item has no separator, so npos is cut down to the remaining length.
        const std::size_t end = std::min(rest.find(L';'), rest.size());
        const std::wstring item(rest.substr(0, end));
        wchar_t *stop = nullptr;
        const unsigned long value = std::wcstoul(item.c_str(), &stop, 16);
        // The whole item must be hexadecimal: "409" gives 0x409, while "40x" stops at the x and is
        // passed over. An empty item would otherwise parse as 0.
        if (!item.empty() && stop && *stop == L'\0' && value == language)
            return true;
        // Drops the separator as well; the limit matters for the last item, where end + 1 exceeds
        // what is left.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
}

HRESULT openCategory(const wchar_t *id, Com<ISpObjectTokenCategory> &category)
{
    HRESULT hr = CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL,
                                  IID_ISpObjectTokenCategory, category.putVoid());
    // FALSE means a missing category is an error and is not created.
    if (SUCCEEDED(hr))
        hr = category->SetId(id, FALSE);
    return hr;
}

// Keeps a missing language apart from missing speech recognition, as the two are reported with
// different codes.
enum class RecognizerSearch
{
    found,
    noneForLanguage,
    noneAtAll
};

// The recognisers' own "Language" attribute is read rather than asked for in EnumTokens: not
// every SAPI filters on it.
RecognizerSearch findRecognizer(LANGID language, Com<ISpObjectToken> *token)
{
    Com<ISpObjectTokenCategory> category;
    if (FAILED(openCategory(SPCAT_RECOGNIZERS, category)))
        return RecognizerSearch::noneAtAll;
    Com<IEnumSpObjectTokens> tokens;
    ULONG count = 0;
    if (FAILED(category->EnumTokens(nullptr, nullptr, tokens.put())) || !tokens ||
        FAILED(tokens->GetCount(&count)) || count == 0)
        return RecognizerSearch::noneAtAll;
    // A recogniser whose attributes cannot be read is passed over, and the first one that lists
    // the language decides. If none can be read, the answer is still noneForLanguage, because
    // recognisers do exist.
    for (ULONG i = 0; i < count; ++i) {
        Com<ISpObjectToken> candidate;
        Com<ISpDataKey> attributes;
        CoTaskText value;
        if (FAILED(tokens->Item(i, candidate.put())) || !candidate ||
            FAILED(candidate->OpenKey(L"Attributes", attributes.put())) || !attributes ||
            FAILED(attributes->GetStringValue(L"Language", &value.text)) || !value.text)
            continue;
        if (languageListHolds(value.text, language)) {
            if (token)
                *token->put() = std::exchange(*candidate.put(), nullptr);
            return RecognizerSearch::found;
        }
    }
    return RecognizerSearch::noneForLanguage;
}

// Frees what an event carries, as SAPI's own helper would.
void clearEvent(SPEVENT &event)
{
    // The parameter type decides the ownership: objects and tokens hold a reference, pointers and
    // strings hold task memory, and other types own nothing.
    switch (event.elParamType) {
    case SPET_LPARAM_IS_OBJECT:
    case SPET_LPARAM_IS_TOKEN:
        if (event.lParam)
            reinterpret_cast<IUnknown *>(event.lParam)->Release();
        break;
    case SPET_LPARAM_IS_POINTER:
    case SPET_LPARAM_IS_STRING:
        CoTaskMemFree(reinterpret_cast<void *>(event.lParam));
        break;
    default:
        break;
    }
    // Leaves no stale pointer, so clearing the same event twice frees nothing twice.
    event = SPEVENT{};
}

std::wstring phraseText(const SPEVENT &event)
{
    if (event.elParamType != SPET_LPARAM_IS_OBJECT || !event.lParam)
        return {};
    // QueryInterface adds a reference of its own, released here; the event's reference stays for
    // clearEvent to release.
    Com<ISpRecoResult> result;
    if (FAILED(reinterpret_cast<IUnknown *>(event.lParam)
                   ->QueryInterface(IID_ISpRecoResult, result.putVoid())))
        return {};
    CoTaskText text;
    if (FAILED(result->GetText(SP_GETWHOLEPHRASE, SP_GETWHOLEPHRASE, TRUE, &text.text, nullptr)) ||
        !text.text)
        return {};
    // Copied into the returned string before the task memory is freed.
    return text.text;
}

// Dictation through an in-process SAPI recogniser. The session thread creates, uses and destroys
// it inside one COM apartment, and open must come before the events and the audio position mean
// anything. Members are released in reverse order: grammar, context, recogniser.
class SapiEngine final : public RecognitionEngine
{
public:
    ~SapiEngine() override
    {
        // Also covers an open that failed halfway. Purging discards pending audio, as nobody will
        // collect its events any more.
        if (m_recognizer)
            m_recognizer->SetRecoState(SPRST_INACTIVE_WITH_PURGE);
    }

    std::optional<SpeechFailure> open(const SpeechLanguage &language) override
    {
        const auto fail = [](const char *code, std::wstring reason) {
            return SpeechFailure{code, std::move(reason)};
        };
        Com<ISpObjectToken> recognizerToken;
        switch (findRecognizer(language.language, &recognizerToken)) {
        case RecognizerSearch::noneAtAll:
            return fail("error_not_available", notAvailableReason);
        case RecognizerSearch::noneForLanguage:
            return fail("error_language_not_supported",
                        L"nu există un model de dictare pentru limba " +
                            std::wstring(language.name) + L" pe acest calculator");
        case RecognizerSearch::found:
            break;
        }
        if (FAILED(CoCreateInstance(CLSID_SpInprocRecognizer, nullptr, CLSCTX_ALL,
                                    IID_ISpRecognizer, m_recognizer.putVoid())))
            return fail("error_not_available", notAvailableReason);
        if (FAILED(m_recognizer->SetRecognizer(recognizerToken.get())))
            return fail("error_not_available", notAvailableReason);

        // The default audio input, as the user chose it in the system's settings.
        Com<ISpObjectTokenCategory> audioCategory;
        CoTaskText audioId;
        Com<ISpObjectToken> audioToken;
        if (FAILED(openCategory(SPCAT_AUDIOIN, audioCategory)) ||
            FAILED(audioCategory->GetDefaultTokenId(&audioId.text)) || !audioId.text ||
            FAILED(CoCreateInstance(CLSID_SpObjectToken, nullptr, CLSCTX_ALL, IID_ISpObjectToken,
                                    audioToken.putVoid())) ||
            FAILED(audioToken->SetId(nullptr, audioId.text, FALSE)) ||
            FAILED(m_recognizer->SetInput(audioToken.get(), TRUE)))
            return fail("error_audio", microphoneReason);
        Com<ISpStreamFormat> input;
        GUID formatId{};
        WAVEFORMATEX *format = nullptr;
        // The byte rate turns SAPI's stream offsets into time. Failing to get it does not fail
        // open: the rate stays 0 and audioPosition uses the steady clock instead.
        if (SUCCEEDED(m_recognizer->GetInputStream(input.put())) && input &&
            SUCCEEDED(input->GetFormat(&formatId, &format)) && format) {
            m_bytesPerSecond = format->nAvgBytesPerSec;
            CoTaskMemFree(format);
        }

        // The same set is used for waking the waiter and for queueing. Interest and grammar are in
        // place before the recogniser is activated, so the first sounds are not missed.
        const ULONGLONG interest = SPFEI(SPEI_SOUND_START) | SPFEI(SPEI_SOUND_END) |
                                   SPFEI(SPEI_HYPOTHESIS) | SPFEI(SPEI_RECOGNITION) |
                                   SPFEI(SPEI_FALSE_RECOGNITION) | SPFEI(SPEI_END_SR_STREAM);
        if (FAILED(m_recognizer->CreateRecoContext(m_context.put())) ||
            FAILED(m_context->SetNotifyWin32Event()) ||
            FAILED(m_context->SetInterest(interest, interest)) ||
            FAILED(m_context->CreateGrammar(0, m_grammar.put())) ||
            FAILED(m_grammar->LoadDictation(nullptr, SPLO_STATIC)) ||
            FAILED(m_grammar->SetDictationState(SPRS_ACTIVE)))
            return fail("error_not_available", startReason);
        // The handle belongs to the context and must not be closed here.
        m_notification = m_context->GetNotifyEventHandle();
        m_opened = std::chrono::steady_clock::now();
        // Activation opens the microphone.
        if (FAILED(m_recognizer->SetRecoState(SPRST_ACTIVE)))
            return fail("error_audio", microphoneReason);
        return std::nullopt;
    }

    HANDLE notification() override { return m_notification; }

    std::vector<RecognitionEvent> takeEvents() override
    {
        std::vector<RecognitionEvent> events;
        SPEVENT event{};
        ULONG fetched = 0;
        // Empties the queue, since one notification can stand for several events.
        while (m_context && m_context->GetEvents(1, &event, &fetched) == S_OK && fetched == 1) {
            RecognitionEvent heard{
                RecognitionEvent::Kind::soundStart, {}, toAudioTime(event.ullAudioStreamOffset)};
            bool keep = true;
            switch (event.eEventId) {
            case SPEI_SOUND_START:
                heard.kind = RecognitionEvent::Kind::soundStart;
                break;
            case SPEI_SOUND_END:
                heard.kind = RecognitionEvent::Kind::soundEnd;
                break;
            case SPEI_HYPOTHESIS:
                heard.kind = RecognitionEvent::Kind::hypothesis;
                heard.words = phraseText(event);
                break;
            case SPEI_RECOGNITION:
                heard.kind = RecognitionEvent::Kind::recognition;
                heard.words = phraseText(event);
                break;
            case SPEI_FALSE_RECOGNITION:
                heard.kind = RecognitionEvent::Kind::falseRecognition;
                break;
            case SPEI_END_SR_STREAM:
                // lParam is the stream's result: a failing one means the microphone went away.
                heard.kind = FAILED(static_cast<HRESULT>(event.lParam))
                                 ? RecognitionEvent::Kind::audioFailed
                                 : RecognitionEvent::Kind::streamEnd;
                break;
            default:
                keep = false;
                break;
            }
            // Must follow the switch: phraseText still needs the object the event carries. Dropped
            // events are cleared too, or their payload would leak.
            clearEvent(event);
            if (keep)
                events.push_back(std::move(heard));
        }
        return events;
    }

    std::chrono::milliseconds audioPosition() override
    {
        SPRECOGNIZERSTATUS status{};
        // Without the input's format the audio is taken to flow in real time.
        if (m_bytesPerSecond == 0 || !m_recognizer || FAILED(m_recognizer->GetStatus(&status)))
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - m_opened);
        // Uses the same scale as the event times, so listen can subtract one from the other. At
        // 32000 bytes per second, byte 48000 is 1500 ms.
        return toAudioTime(status.AudioStatus.CurDevicePos);
    }

    void stopAudio() override
    {
        // Without the purge used by the destructor, audio already captured is still recognised;
        // the drain in listen depends on that.
        if (m_recognizer)
            m_recognizer->SetRecoState(SPRST_INACTIVE);
    }

private:
    std::chrono::milliseconds toAudioTime(ULONGLONG bytes) const
    {
        if (m_bytesPerSecond == 0)
            return 0ms;
        return std::chrono::milliseconds(bytes * 1000 / m_bytesPerSecond);
    }

    Com<ISpRecognizer> m_recognizer;
    Com<ISpRecoContext> m_context;
    Com<ISpRecoGrammar> m_grammar;
    HANDLE m_notification = nullptr;
    DWORD m_bytesPerSecond = 0;
    std::chrono::steady_clock::time_point m_opened = std::chrono::steady_clock::now();
};

// COM for one thread, in an apartment of its own.
struct ComApartment
{
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ~ComApartment()
    {
        // Only a successful CoInitializeEx, S_FALSE included, has to be balanced.
        if (SUCCEEDED(result))
            CoUninitialize();
    }
};

// Waits for a handle or the timeout while serving the apartment's messages.
void waitServingMessages(const std::vector<HANDLE> &handles, DWORD milliseconds)
{
    // MWMO_INPUTAVAILABLE also wakes for messages that were already queued. The result is ignored,
    // so callers cannot tell why the wait ended and must check their own conditions again.
    MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(), milliseconds,
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool isDeny(const std::optional<std::wstring> &value)
{
    // A missing or unreadable value does not count as a refusal.
    return value && _wcsicmp(value->c_str(), L"Deny") == 0;
}

} // namespace

const SpeechLanguage *speechLanguage(std::string_view locale)
{
    for (const SpeechLanguage &entry : languages)
        if (entry.locale == locale)
            return &entry;
    return nullptr;
}

std::unique_ptr<RecognitionEngine> makeSapiEngine()
{
    return std::make_unique<SapiEngine>();
}

bool recognitionAvailable()
{
    // On a thread of its own: the caller's thread may already be in another apartment.
    bool available = false;
    std::thread probe([&available] {
        // Declared before the COM pointers so that it is destroyed after them: they must be
        // released before CoUninitialize.
        const ComApartment apartment;
        if (FAILED(apartment.result))
            return;
        Com<ISpRecognizer> recognizer;
        Com<ISpObjectTokenCategory> category;
        Com<IEnumSpObjectTokens> tokens;
        ULONG count = 0;
        available = SUCCEEDED(CoCreateInstance(CLSID_SpInprocRecognizer, nullptr, CLSCTX_ALL,
                                               IID_ISpRecognizer, recognizer.putVoid())) &&
                    SUCCEEDED(openCategory(SPCAT_RECOGNIZERS, category)) &&
                    SUCCEEDED(category->EnumTokens(nullptr, nullptr, tokens.put())) && tokens &&
                    SUCCEEDED(tokens->GetCount(&count)) && count > 0;
    });
    // The join makes the write to the captured local visible and keeps that local alive for the
    // thread.
    probe.join();
    return available;
}

bool microphoneAllowed()
{
    // Settings → Privacy → Microphone: the switch for every program, then the one for desktop
    // programs; the device-wide switch lives under the machine's hive.
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\"
                             L"CapabilityAccessManager\\ConsentStore\\microphone";
    // One refusal at either level is enough.
    if (isDeny(readUserString(key, L"Value")) ||
        isDeny(readUserString(key + L"\\NonPackaged", L"Value")))
        return false;
    // Room for 31 characters is plenty for "Deny"; a longer value makes the read fail and so does
    // not refuse.
    wchar_t machineValue[32] = {};
    DWORD size = sizeof(machineValue);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Value", RRF_RT_REG_SZ, nullptr,
                     machineValue, &size) == ERROR_SUCCESS &&
        _wcsicmp(machineValue, L"Deny") == 0)
        return false;
    // Permission without any input device is no use either.
    return waveInGetNumDevs() > 0;
}

SpeechRecognition::SpeechRecognition(SpeechListener &listener, RecognitionEngineFactory factory)
    : m_listener(listener)
    , m_factory(std::move(factory))
{}

SpeechRecognition::~SpeechRecognition()
{
    {
        // Taking the lock waits for a listener call in progress, and after it no new one begins.
        // Silencing comes before the join because the worker still tries to deliver its last text
        // and "done" while it winds down.
        const std::lock_guard lock(m_deliveryMutex);
        m_silenced = true;
    }
    endSession();
}

std::optional<SpeechFailure> SpeechRecognition::start(SpeechSessionOptions options)
{
    // Checked before endSession, so an unknown locale leaves a running session untouched.
    const SpeechLanguage *language = speechLanguage(options.locale);
    if (!language)
        return SpeechFailure{"error_language_not_supported", unknownLanguageReason};
    endSession();
    // Manual reset: once set it stays set, so a stop that arrives before the worker starts
    // listening is not lost, and every later check sees it.
    m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_stopEvent)
        return SpeechFailure{"error_not_available", startReason};
    // The table entry has static lifetime, so passing it by reference is enough. Success here
    // means only that the thread runs; a failure to open reaches the listener through started.
    m_thread = std::thread(&SpeechRecognition::run, this, std::move(options), std::cref(*language),
                           m_stopEvent);
    return std::nullopt;
}

void SpeechRecognition::stop()
{
    // Returns at once; the final text or error follows from the worker after the drain.
    if (m_stopEvent)
        SetEvent(m_stopEvent);
}

void SpeechRecognition::endSession()
{
    if (m_stopEvent)
        SetEvent(m_stopEvent);
    // The worker waits on the event, so the handle may be closed only after the join. The join can
    // last as long as the drain.
    if (m_thread.joinable())
        m_thread.join();
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
    m_stopEvent = nullptr;
}

void SpeechRecognition::deliver(const std::function<void(SpeechListener &)> &call)
{
    // The lock is held during the call, so the listener must not destroy this object or start a
    // new session from inside it: that would join the thread it is running on.
    const std::lock_guard lock(m_deliveryMutex);
    if (!m_silenced)
        call(m_listener);
}

void SpeechRecognition::run(SpeechSessionOptions options, const SpeechLanguage &language,
                            HANDLE stopEvent)
{
    const std::uint64_t session = options.session;
    const ComApartment apartment;
    // Declared after the apartment, so the engine and its COM objects are gone before COM is
    // closed.
    std::unique_ptr<RecognitionEngine> engine;
    std::optional<SpeechFailure> failure;
    if (FAILED(apartment.result))
        failure = SpeechFailure{"error_not_available", startReason};
    else if (!(engine = m_factory ? m_factory() : nullptr))
        failure = SpeechFailure{"error_not_available", notAvailableReason};
    else
        failure = engine->open(language);
    if (failure) {
        // A failed start is reported once, through started; no status or error follows it.
        deliver([&](SpeechListener &listener) { listener.started(session, failure); });
        return;
    }
    deliver([&](SpeechListener &listener) { listener.started(session, std::nullopt); });
    listen(*engine, options, stopEvent);
}

void SpeechRecognition::listen(RecognitionEngine &engine, const SpeechSessionOptions &options,
                               HANDLE stopEvent)
{
    const std::uint64_t session = options.session;
    const auto status = [&](const char *text) {
        deliver([&](SpeechListener &listener) { listener.status(session, text); });
    };
    status("listening");

    std::wstring words;      // the phrases recognised
    std::wstring hypothesis; // the phrase being heard
    bool heardSound = false;
    bool inSound = false;
    bool streamEnded = false;
    bool audioFailed = false;
    // Audio time at which the current silence began. It starts at 0, so a session in which nobody
    // speaks also ends after pauseFor.
    std::chrono::milliseconds silenceFrom{0};

    const auto joined = [&] {
        if (words.empty() || hypothesis.empty())
            return words + hypothesis;
        return words + L" " + hypothesis;
    };
    std::wstring lastPartial;
    // A recognition usually repeats the last hypothesis: the caller hears each text once.
    const auto partial = [&] {
        const std::wstring text = joined();
        if (!options.partialResults || text.empty() || text == lastPartial)
            return;
        lastPartial = text;
        deliver([&](SpeechListener &listener) { listener.result(session, text, false); });
    };
    const auto take = [&] {
        for (RecognitionEvent &event : engine.takeEvents()) {
            switch (event.kind) {
            case RecognitionEvent::Kind::soundStart:
                heardSound = inSound = true;
                break;
            case RecognitionEvent::Kind::soundEnd:
                inSound = false;
                // Never moves backwards, even if an event carries an earlier time.
                silenceFrom = std::max(silenceFrom, event.audio);
                break;
            case RecognitionEvent::Kind::hypothesis:
                heardSound = true;
                hypothesis = std::move(event.words);
                partial();
                break;
            case RecognitionEvent::Kind::recognition:
                heardSound = true;
                // The recognised phrase replaces its hypothesis. With "bună" in words and "ziua"
                // as hypothesis, recognising "ziua" gives "bună ziua" again, which partial then
                // suppresses; without the clear it would be "bună ziua ziua".
                hypothesis.clear();
                if (!event.words.empty())
                    words = words.empty() ? std::move(event.words) : words + L" " + event.words;
                partial();
                break;
            case RecognitionEvent::Kind::falseRecognition:
                heardSound = true;
                // The rejected guess must not reach the final text.
                hypothesis.clear();
                break;
            case RecognitionEvent::Kind::streamEnd:
                streamEnded = true;
                break;
            case RecognitionEvent::Kind::audioFailed:
                audioFailed = true;
                break;
            }
        }
    };

    const std::vector<HANDLE> handles{stopEvent, engine.notification()};
    const std::vector<HANDLE> engineOnly{engine.notification()};
    // A microphone that stops delivering stops the audio clock too.
    const auto stalledAt = std::chrono::steady_clock::now() + options.listenFor + options.pauseFor;
    for (;;) {
        // Events come first, so that the checks below see the latest sound state.
        take();
        if (streamEnded || audioFailed || WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0)
            break;
        const std::chrono::milliseconds position = engine.audioPosition();
        // Both limits run on audio time. With pauseFor at 3000 ms and the last sound ending at
        // 4200, listening stops at 7200; while a sound lasts, only listenFor applies.
        if (position >= options.listenFor ||
            (!inSound && position - silenceFrom >= options.pauseFor))
            break;
        if (std::chrono::steady_clock::now() >= stalledAt) {
            audioFailed = true;
            break;
        }
        // A null handle would make the wait fail at once and the loop spin. An engine without a
        // notification is instead polled at the timeout.
        waitServingMessages(handles[1] ? handles : std::vector<HANDLE>{stopEvent}, audioCheckMs);
    }

    // Decided before the audio is stopped: a stream that has ended or failed has nothing left to
    // deliver.
    const bool drain = !streamEnded && !audioFailed;
    engine.stopAudio();
    status("notListening");
    // What was still being heard when the audio stopped is recognised before the stream ends.
    const auto drainEnd = std::chrono::steady_clock::now() + drainLimit;
    while (drain && !streamEnded && !audioFailed && std::chrono::steady_clock::now() < drainEnd) {
        // The stop event is left out on purpose: after a stop it remains set, and each wait would
        // return immediately.
        waitServingMessages(engineOnly[0] ? engineOnly : std::vector<HANDLE>{}, audioCheckMs);
        take();
    }

    // A hypothesis that was still open when the drain ended counts as part of the text.
    const std::wstring text = joined();
    // Exactly one outcome is sent. An audio failure wins over words already heard; without words,
    // the code tells unrecognised sound from silence.
    if (audioFailed)
        deliver([&](SpeechListener &listener) { listener.error(session, "error_audio"); });
    else if (!text.empty())
        deliver([&](SpeechListener &listener) { listener.result(session, text, true); });
    else
        deliver([&](SpeechListener &listener) {
            listener.error(session, heardSound ? "error_no_match" : "error_speech_timeout");
        });
    status("done");
}

} // namespace velmora::win
