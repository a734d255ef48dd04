#pragma once

#include "core/single_flight.h"
#include "platform/speech_recognizer.h"

#include <QCoro/QCoroSignal>
#include <QList>

#include <stdexcept>

namespace velmora::test {

// A recogniser whose hearing the test scripts: what a person would say cannot be said here on
// cue. It keeps what the bridge asked of it and reports whatever the test tells it to, for the
// session the test names (the current one unless told otherwise).
class ScriptedRecognizer final : public SpeechRecognizer
{
public:
    // The answers of successive initialisations; true once they run out.
    QList<bool> initializeAnswers;
    int initializations = 0;
    std::optional<QString> startError;
    // Listening throws, as a platform's recogniser may.
    bool throwOnListen = false;
    // Holds each start back, as a model that loads, until releaseStart.
    bool holdStart = false;
    QList<ListenOptions> listens;
    // The session each stop ended: the last one asked for, even while it starts, as the
    // platform's recognisers do.
    QList<quint64> stops;

    QCoro::Task<bool> initialize(ErrorHandler onError, StatusHandler onStatus) override
    {
        ++initializations;
        m_onError = std::move(onError);
        m_onStatus = std::move(onStatus);
        co_return initializeAnswers.isEmpty() ? true : initializeAnswers.takeFirst();
    }

    QCoro::Task<std::optional<QString>> listen(ListenOptions options,
                                               ResultHandler onResult) override
    {
        listens.append(options);
        m_latest = options.session;
        if (holdStart)
            co_await qCoro(&m_startReleased, &FlightSignal::landed);
        if (throwOnListen)
            throw std::runtime_error("the recogniser broke");
        if (startError)
            co_return startError;
        m_onResult = std::move(onResult);
        m_session = options.session;
        m_listening = true;
        co_return std::nullopt;
    }

    void stop() override
    {
        stops.append(m_latest);
        m_listening = false;
    }
    bool isListening() const override { return m_listening; }

    void releaseStart()
    {
        holdStart = false;
        m_startReleased.land();
    }
    quint64 session() const { return m_session; }
    void hear(const QString &words, bool final = false, std::optional<quint64> session = {})
    {
        if (final)
            m_listening = false;
        m_onResult(session.value_or(m_session), SpeechResult{words, final});
    }
    void report(const QString &status, std::optional<quint64> session = {})
    {
        if (status != QLatin1String("listening"))
            m_listening = false;
        m_onStatus(session.value_or(m_session), status);
    }
    void fail(const QString &code, std::optional<quint64> session = {})
    {
        m_listening = false;
        m_onError(session.value_or(m_session), code);
    }

private:
    ErrorHandler m_onError;
    StatusHandler m_onStatus;
    ResultHandler m_onResult;
    quint64 m_session = 0;
    quint64 m_latest = 0;
    bool m_listening = false;
    FlightSignal m_startReleased;
};

// The desktop's answer about the microphone, held back while `hold` is set.
class ScriptedMicrophone final : public MicrophonePermission
{
public:
    bool granted = true;
    bool hold = false;
    int requests = 0;

    QCoro::Task<bool> request() override
    {
        ++requests;
        if (hold)
            co_await qCoro(&m_released, &FlightSignal::landed);
        co_return bool(granted);
    }
    void release()
    {
        hold = false;
        m_released.land();
    }

private:
    FlightSignal m_released;
};

} // namespace velmora::test
