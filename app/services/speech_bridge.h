#pragma once

#include "core/single_flight.h"
#include "velmora_core_export.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace velmora {

class MicrophonePermission;
class ScriptHandlers;
class SpeechRecognizer;

// Dictation for the platform's pages: the handlers "velmora_stt" and "velmora_stt_stop" on every
// web view, one dictation at a time in the whole program, with the words heard so far streamed
// into the page that asked (window.VelmoraSTT.onPartial) and its call answered with
// {"text": ...} or {"error": ...} exactly once.
class VELMORA_CORE_EXPORT SpeechBridge : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kDefaultLocale = "ro_RO";

    // Both services must outlive the bridge; without either, dictation is unavailable.
    SpeechBridge(SpeechRecognizer *recognizer, MicrophonePermission *microphone,
                 QObject *parent = nullptr);
    ~SpeechBridge() override;

    // Registers the two handlers on one view's page.
    void attach(ScriptHandlers &page);

    // The recognition locale asked for by a call's argument: its "lang" with "_" for "-" (pages
    // write both), or "ro_RO" without one. Nothing when "lang" holds more than a language tag's
    // characters.
    static std::optional<QString> localeFor(const QJsonValue &argument);
    // The script that hands the words so far to the page.
    static QString partialScript(const QString &words);

    // The longest a call waits for its dictation to end, and how long after the recogniser's
    // "done" the answer goes out (late results still count). Shortened by tests.
    void setAnswerBound(std::chrono::milliseconds bound) { m_answerBound = bound; }
    void setDoneDelay(std::chrono::milliseconds delay) { m_doneDelay = delay; }

    QCoro::Task<QJsonValue> listen(QPointer<ScriptHandlers> page, QJsonValue argument);
    QCoro::Task<QJsonValue> stopListening();

private:
    struct Dictation
    {
        quint64 tag = 0;
        QPointer<ScriptHandlers> page;
        QMetaObject::Connection pageGone;
        QMetaObject::Connection pageLeft;
        QString lastText;
        bool stopAsked = false;
        std::optional<QJsonObject> answer;
        FlightSignal answered;
    };

    // The current dictation when `tag` is still it; callbacks of an earlier one find nothing.
    Dictation *current(quint64 tag) const;
    void finish(quint64 tag, const QJsonObject &answer);
    void onResult(quint64 tag, const QString &words, bool final);
    void onStatus(quint64 tag, const QString &status);
    void onError(quint64 tag, const QString &code);
    void onPageGone(quint64 tag);
    // Stops the recogniser only while its session is still dictation `tag`'s: a recogniser stops
    // whichever session it runs, and a later dictation's must not end for an earlier one.
    void stopRecognizer(quint64 tag);

    SpeechRecognizer *m_recognizer;
    MicrophonePermission *m_microphone;
    std::optional<bool> m_ready;
    std::shared_ptr<Dictation> m_current;
    quint64 m_lastTag = 0;
    // The dictation whose session the recogniser was last asked to start.
    quint64 m_listeningTag = 0;
    std::chrono::milliseconds m_answerBound{40000};
    std::chrono::milliseconds m_doneDelay{400};
};

} // namespace velmora
