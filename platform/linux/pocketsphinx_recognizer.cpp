#include "pocketsphinx_recognizer.h"

#include <QCoro/QCoroSignal>
#include <QFile>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace velmora {

namespace {

// The decoder takes sound in slices no longer than this, so a session's pause and length are
// judged every tenth of a second of audio whatever the input's chunks are.
constexpr qsizetype sliceSamples = AudioInput::sampleRate / 10;
// The speech detector learns the noise floor from what it hears and takes the first second or so
// of a louder background for speech: what it reports then does not make the session one that
// heard speech nor move the pause's start (it still holds the pause off while it lasts).
constexpr qint64 settlingSamples = AudioInput::sampleRate * 3 / 2;
// The decoder adapts its cepstral mean at the end of each session; from fewer speech frames than
// this (2 s) the mean it learns spoils the next session, so the one before is kept.
constexpr int adaptingFrames = 200;

qint64 samplesIn(std::chrono::milliseconds duration)
{
    return std::max<qint64>(0, duration.count()) * AudioInput::sampleRate / 1000;
}

struct Decoder
{
    cmd_ln_t *config = nullptr;
    ps_decoder_t *decoder = nullptr;

    Decoder() = default;
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    ~Decoder()
    {
        if (decoder)
            ps_free(decoder);
        if (config)
            cmd_ln_free_r(config);
    }
};

} // namespace

struct SpeechRequest
{
    quint64 ticket = 0;
    quint64 session = 0;
    QString locale; // the table's spelling
    SpeechModel model;
    bool partialResults = true;
    qint64 pauseSamples = 0;
    qint64 listenSamples = 0;
};

// Resumes a listen once the worker has answered it.
struct PendingStart : QObject
{
    Q_OBJECT

public:
    void answer(std::optional<QString> why)
    {
        if (answered)
            return;
        answered = true;
        reason = std::move(why);
        emit ready();
    }

    bool answered = false;
    std::optional<QString> reason;

signals:
    void ready();
};

// Lives on the recogniser's thread: the decoders, the audio input and the running session.
class SpeechWorker : public QObject
{
    Q_OBJECT

public:
    explicit SpeechWorker(PocketSphinxRecognizer::InputFactory makeInput)
        : m_makeInput(std::move(makeInput))
    {}

    ~SpeechWorker() override
    {
        // Torn down with the recogniser: the session ends without a word to anybody. No signal
        // of the input is running now, so it goes at once.
        if (m_input)
            m_input->stop();
        m_input.reset();
        if (m_session)
            ps_end_utt(m_session->decoder);
    }

    void begin(const SpeechRequest &request)
    {
        if (m_session)
            finish(Ending::Stopped);
        ps_decoder_t *decoder = decoderFor(request.model);
        if (!decoder || ps_start_utt(decoder) < 0) {
            emit started(request.ticket, false,
                         QStringLiteral("modelul de dictare pentru limba %1 nu poate fi încărcat")
                             .arg(request.locale));
            return;
        }
        std::unique_ptr<AudioInput> input = m_makeInput();
        std::optional<QString> refused = input->start();
        if (refused) {
            ps_end_utt(decoder);
            emit started(request.ticket, false, *refused);
            return;
        }
        connect(input.get(), &AudioInput::chunk, this, &SpeechWorker::hear);
        connect(input.get(), &AudioInput::ended, this, [this] { finish(Ending::Stopped); });
        connect(input.get(), &AudioInput::failed, this, [this] { finish(Ending::Failed); });
        m_input = std::move(input);
        cmn_t *mean = ps_get_feat(decoder)->cmn_struct;
        m_session = Session{request, decoder, std::vector<mfcc_t>(size_t(mean->veclen))};
        cmn_live_get(mean, m_session->meanBefore.data());
        emit started(request.ticket, true, QString());
        emit status(request.ticket, request.session, QStringLiteral("listening"));
    }

    void end(quint64 ticket)
    {
        if (m_session && m_session->request.ticket == ticket)
            finish(Ending::Stopped);
    }

signals:
    void started(quint64 ticket, bool ok, QString reason);
    void status(quint64 ticket, quint64 session, QString status);
    void result(quint64 ticket, quint64 session, QString words, bool final);
    void error(quint64 ticket, quint64 session, QString code);

private:
    enum class Ending
    {
        Stopped,
        Failed
    };

    struct Session
    {
        SpeechRequest request;
        ps_decoder_t *decoder = nullptr;
        std::vector<mfcc_t> meanBefore;
        qint64 samples = 0;
        // Where the last sound the decoder took for speech was, in samples from the start.
        qint64 lastSpeech = 0;
        bool heardSpeech = false;
        QString hypothesis;
    };

    // Loading takes a second or more, so a locale's decoder is kept for the next session.
    ps_decoder_t *decoderFor(const SpeechModel &model)
    {
        auto found = m_decoders.find(model.acoustic);
        if (found != m_decoders.end())
            return found->second->decoder;
        // Its own log would fill the program's console with every model parameter.
        err_set_logfp(nullptr);
        const QByteArray acoustic = QFile::encodeName(model.acoustic);
        const QByteArray language = QFile::encodeName(model.language);
        const QByteArray dictionary = QFile::encodeName(model.dictionary);
        auto loaded = std::make_unique<Decoder>();
        loaded->config =
            cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm",
                        language.constData(), "-dict", dictionary.constData(), nullptr);
        if (!loaded->config)
            return nullptr;
        loaded->decoder = ps_init(loaded->config);
        if (!loaded->decoder)
            return nullptr;
        ps_decoder_t *decoder = loaded->decoder;
        m_decoders.emplace(model.acoustic, std::move(loaded));
        return decoder;
    }

    void hear(const QByteArray &pcm)
    {
        std::array<int16, sliceSamples> slice;
        const qsizetype count = pcm.size() / 2;
        qsizetype offset = 0;
        while (m_session && offset < count) {
            Session &session = *m_session;
            const qint64 room = session.request.listenSamples - session.samples;
            const qsizetype length = std::min<qint64>({count - offset, sliceSamples, room});
            std::memcpy(slice.data(), pcm.constData() + offset * 2, size_t(length) * 2);
            if (length > 0)
                ps_process_raw(session.decoder, slice.data(), size_t(length), FALSE, FALSE);
            offset += length;
            session.samples += length;
            // While the detector hears speech no pause runs, settled or not.
            const bool speaking = ps_get_in_speech(session.decoder) != 0;
            if (speaking && session.samples > settlingSamples) {
                session.heardSpeech = true;
                session.lastSpeech = session.samples;
            }
            if (session.request.partialResults)
                reportHypothesis(session);
            const bool paused =
                !speaking && session.samples - session.lastSpeech >= session.request.pauseSamples;
            if (paused || session.samples >= session.request.listenSamples)
                finish(Ending::Stopped);
        }
    }

    void reportHypothesis(Session &session)
    {
        int32 score = 0;
        const char *text = ps_get_hyp(session.decoder, &score);
        const QString words = QString::fromUtf8(text ? text : "").trimmed();
        if (words.isEmpty() || words == session.hypothesis)
            return;
        session.hypothesis = words;
        emit result(session.request.ticket, session.request.session, words, false);
    }

    void finish(Ending ending)
    {
        if (!m_session)
            return;
        const Session session = std::move(*m_session);
        m_session.reset();
        dropInput();
        ps_end_utt(session.decoder);
        if (ps_get_n_frames(session.decoder) < adaptingFrames)
            cmn_live_set(ps_get_feat(session.decoder)->cmn_struct, session.meanBefore.data());
        int32 score = 0;
        const char *text = ps_get_hyp(session.decoder, &score);
        const QString words = QString::fromUtf8(text ? text : "").trimmed();
        const quint64 ticket = session.request.ticket;
        const quint64 number = session.request.session;
        emit status(ticket, number, QStringLiteral("notListening"));
        if (ending == Ending::Failed)
            emit error(ticket, number, QStringLiteral("error_audio"));
        else if (!words.isEmpty())
            emit result(ticket, number, words, true);
        else if (session.heardSpeech)
            emit error(ticket, number, QStringLiteral("error_no_match"));
        else
            emit error(ticket, number, QStringLiteral("error_speech_timeout"));
        emit status(ticket, number, QStringLiteral("done"));
    }

    // The input may be the one emitting right now: it goes once its signal has returned.
    void dropInput()
    {
        if (!m_input)
            return;
        m_input->disconnect(this);
        m_input->stop();
        m_input.release()->deleteLater();
    }

    PocketSphinxRecognizer::InputFactory m_makeInput;
    std::map<QString, std::unique_ptr<Decoder>> m_decoders;
    std::unique_ptr<AudioInput> m_input;
    std::optional<Session> m_session;
};

PocketSphinxRecognizer::PocketSphinxRecognizer(QStringList modelRoots, InputFactory makeInput)
    : m_models(std::move(modelRoots))
    , m_worker(new SpeechWorker(std::move(makeInput)))
    , m_receiver(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("speech"));
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    QObject *receiver = m_receiver.get();
    QObject::connect(
        m_worker, &SpeechWorker::started, receiver,
        [this](quint64 ticket, bool ok, QString reason) { started(ticket, ok, reason); });
    QObject::connect(m_worker, &SpeechWorker::status, receiver,
                     [this](quint64 ticket, quint64 session, QString status) {
                         statusChanged(ticket, session, status);
                     });
    QObject::connect(m_worker, &SpeechWorker::result, receiver,
                     [this](quint64 ticket, quint64 session, QString words, bool final) {
                         heard(ticket, session, words, final);
                     });
    QObject::connect(m_worker, &SpeechWorker::error, receiver,
                     [this](quint64, quint64 session, QString code) { failed(session, code); });
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    m_receiver.reset();
    // A listen still waiting for its start resumes later, without this object.
    const auto starting = std::move(m_starting);
    for (const auto &[ticket, pending] : starting)
        pending->answer(QStringLiteral("recunoașterea vorbirii s-a oprit"));
    if (!m_thread.isRunning()) {
        // Never used: the worker never reached its thread.
        delete m_worker;
        return;
    }
    m_thread.quit();
    m_thread.wait();
}

QCoro::Task<bool> PocketSphinxRecognizer::initialize(ErrorHandler onError, StatusHandler onStatus)
{
    m_onError = std::move(onError);
    m_onStatus = std::move(onStatus);
    // Started on first use: a program that never dictates keeps no thread for it.
    if (!m_thread.isRunning())
        m_thread.start();
    // The library is linked in; whether a language has a model is known per session.
    co_return true;
}

QCoro::Task<std::optional<QString>> PocketSphinxRecognizer::listen(ListenOptions options,
                                                                   ResultHandler onResult)
{
    if (!m_thread.isRunning())
        m_thread.start();
    stop();
    const std::optional<QString> locale = SpeechModels::knownLocale(options.locale);
    if (!locale)
        co_return QStringLiteral(
            "nu există un model de dictare pentru această limbă pe acest calculator");
    const std::optional<SpeechModel> model = m_models.find(*locale);
    if (!model)
        co_return QStringLiteral(
            "nu există un model de dictare pentru limba %1 pe acest calculator")
            .arg(*locale);

    SpeechRequest request;
    request.ticket = ++m_lastTicket;
    request.session = options.session;
    request.locale = *locale;
    request.model = *model;
    request.partialResults = options.partialResults;
    request.pauseSamples = samplesIn(options.pauseFor);
    request.listenSamples = samplesIn(options.listenFor);
    auto pending = std::make_shared<PendingStart>();
    m_starting.emplace(request.ticket, pending);
    m_onResult.emplace(request.ticket, std::move(onResult));
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, request] { worker->begin(request); });

    if (!pending->answered)
        co_await qCoro(pending.get(), &PendingStart::ready);
    std::optional<QString> reason = pending->reason;
    co_return reason;
}

void PocketSphinxRecognizer::stop()
{
    // The latest session, even while its model still loads; the worker ignores one that ended.
    if (m_lastTicket == 0)
        return;
    QMetaObject::invokeMethod(m_worker,
                              [worker = m_worker, ticket = m_lastTicket] { worker->end(ticket); });
}

bool PocketSphinxRecognizer::isListening() const
{
    return m_running.has_value();
}

void PocketSphinxRecognizer::started(quint64 ticket, bool ok, const QString &reason)
{
    auto found = m_starting.find(ticket);
    if (found == m_starting.end())
        return;
    const std::shared_ptr<PendingStart> pending = found->second;
    m_starting.erase(found);
    if (ok) {
        m_running = ticket;
        pending->answer(std::nullopt);
    } else {
        m_onResult.erase(ticket);
        pending->answer(reason);
    }
}

void PocketSphinxRecognizer::statusChanged(quint64 ticket, quint64 session, const QString &status)
{
    if (status == u"done") {
        m_onResult.erase(ticket);
        if (m_running == ticket)
            m_running.reset();
    }
    // A copy: the handler may start another session or end this object.
    const StatusHandler onStatus = m_onStatus;
    if (onStatus)
        onStatus(session, status);
}

void PocketSphinxRecognizer::heard(quint64 ticket, quint64 session, const QString &words,
                                   bool final)
{
    auto found = m_onResult.find(ticket);
    if (found == m_onResult.end() || !found->second)
        return;
    const ResultHandler onResult = found->second;
    onResult(session, SpeechResult{words, final});
}

void PocketSphinxRecognizer::failed(quint64 session, const QString &code)
{
    const ErrorHandler onError = m_onError;
    if (onError)
        onError(session, code);
}

} // namespace velmora

#include "pocketsphinx_recognizer.moc"
