/*
 * Connects the Win32 speech recognition to coroutines and handlers on the Qt side. listen() starts
 * a session and waits on a promise kept under its session number; started() answers it with no
 * text for success or with a reason for failure. Results, errors and statuses go to the handlers
 * given to listen() and initialize(). The listener methods only convert their arguments and queue
 * the rest to the thread of m_context, so the state they share is used without a lock and the
 * other methods belong on that thread too.
 */
#include "sapi_speech_recognizer.h"

#include <QCoro/QCoroFuture>
#include <QMetaObject>

namespace velmora {

namespace {

QString reasonText(const win::SpeechFailure &failure)
{
    return QString::fromStdWString(failure.reason);
}

QString stoppedReason()
{
    return QStringLiteral("recunoașterea vorbirii s-a oprit");
}

} // namespace

SapiSpeechRecognizer::SapiSpeechRecognizer()
    : m_recognition(
          std::make_unique<win::SpeechRecognition>(static_cast<win::SpeechListener &>(*this)))
{}

SapiSpeechRecognizer::~SapiSpeechRecognizer()
{
    // The sessions end silently first; a listen() still waiting then gets an answer.
    m_recognition.reset();
    for (auto &[session, promise] : m_starts) {
        promise->addResult(stoppedReason());
        promise->finish();
    }
}

QCoro::Task<bool> SapiSpeechRecognizer::initialize(ErrorHandler onError, StatusHandler onStatus)
{
    m_onError = std::move(onError);
    m_onStatus = std::move(onStatus);
    const bool available = win::recognitionAvailable();
    co_return available;
}

QCoro::Task<std::optional<QString>> SapiSpeechRecognizer::listen(ListenOptions options,
                                                                 ResultHandler onResult)
{
    // One handler serves all sessions: a result of an earlier session that is still queued reaches
    // the newest handler, under its own session number.
    m_onResult = std::move(onResult);
    win::SpeechSessionOptions sessionOptions;
    sessionOptions.session = options.session;
    sessionOptions.locale = options.locale.toStdString();
    sessionOptions.partialResults = options.partialResults;
    sessionOptions.pauseFor = options.pauseFor;
    sessionOptions.listenFor = options.listenFor;

    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    // Stored before the start, so that an answer finds it however soon it comes. An older promise
    // under the same number is replaced, which cancels its future and wakes the listen() waiting
    // on it.
    m_starts[options.session] = promise;
    const std::optional<win::SpeechFailure> refused = m_recognition->start(sessionOptions);
    if (refused) {
        m_starts.erase(options.session);
        const std::optional<QString> reason = reasonText(*refused);
        co_return reason;
    }
    // Set only once the start is accepted, so a refused one leaves the previous session current.
    m_current = options.session;
    // Only the future is used after the wait: the recogniser may be gone by then.
    const QFuture<std::optional<QString>> outcome = promise->future();
    // From here the map holds the promise. A reference kept in this coroutine would keep it alive
    // after its entry is replaced, and the wait would not end.
    promise.reset();
    co_await qCoro(outcome).waitForFinished();
    // A promise dropped unanswered (its session number reused) did not start.
    const std::optional<QString> reason =
        outcome.resultCount() > 0 ? outcome.result() : std::optional<QString>(stoppedReason());
    co_return reason;
}

void SapiSpeechRecognizer::stop()
{
    m_recognition->stop();
}

// Queued even when the caller is already on that thread, so no handler runs inside a listener
// call. Qt drops the calls still waiting when m_context is destroyed.
template<class Call> void SapiSpeechRecognizer::onUiThread(Call call)
{
    QMetaObject::invokeMethod(&m_context, std::move(call), Qt::QueuedConnection);
}

void SapiSpeechRecognizer::started(std::uint64_t session, std::optional<win::SpeechFailure> failure)
{
    std::optional<QString> reason;
    if (failure)
        reason = reasonText(*failure);
    onUiThread([this, session, reason] {
        const auto found = m_starts.find(session);
        if (found == m_starts.end())
            return;
        const auto promise = found->second;
        // Taken out before it is answered, so neither a second report nor the destructor can
        // answer it again.
        m_starts.erase(found);
        promise->addResult(reason);
        promise->finish();
    });
}

void SapiSpeechRecognizer::result(std::uint64_t session, const std::wstring &words, bool final)
{
    // Copied now, because the reference to the words need not outlive this call, while the queued
    // one runs later.
    SpeechResult heard{QString::fromStdWString(words), final};
    onUiThread([this, session, heard] {
        if (m_onResult)
            m_onResult(session, heard);
    });
}

void SapiSpeechRecognizer::error(std::uint64_t session, const std::string &code)
{
    const QString text = QString::fromStdString(code);
    onUiThread([this, session, text] {
        if (m_onError)
            m_onError(session, text);
    });
}

void SapiSpeechRecognizer::status(std::uint64_t session, const std::string &status)
{
    const QString text = QString::fromStdString(status);
    onUiThread([this, session, text] {
        // Only the current session's statuses say whether the recogniser listens.
        if (session == m_current)
            m_listening = text == QLatin1String("listening");
        if (m_onStatus)
            m_onStatus(session, text);
    });
}

QCoro::Task<bool> PrivacyMicrophonePermission::request()
{
    const bool allowed = win::microphoneAllowed();
    co_return allowed;
}

} // namespace velmora
