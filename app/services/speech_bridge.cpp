#include "speech_bridge.h"

#include "core/journey_log.h"
#include "core/script_handlers.h"
#include "platform/speech_recognizer.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

namespace velmora {

namespace {

const QString kText = QStringLiteral("text");
const QString kError = QStringLiteral("error");
const QString kUnavailable = QStringLiteral("Dictarea nu e disponibilă pe acest calculator.");

QJsonObject textAnswer(const QString &text)
{
    return QJsonObject{{kText, text}};
}

QJsonObject errorAnswer(const QString &message)
{
    return QJsonObject{{kError, message}};
}

} // namespace

SpeechBridge::SpeechBridge(SpeechRecognizer *recognizer, MicrophonePermission *microphone,
                           QObject *parent)
    : QObject(parent)
    , m_recognizer(recognizer)
    , m_microphone(microphone)
{}

SpeechBridge::~SpeechBridge()
{
    // The microphone must not outlive the program's interest in it.
    if (m_current)
        stopRecognizer(m_current->tag);
}

void SpeechBridge::attach(ScriptHandlers &page)
{
    QPointer<ScriptHandlers> weakPage(&page);
    QPointer<SpeechBridge> bridge(this);
    page.registerHandler(QStringLiteral("velmora_stt"),
                         [bridge, weakPage](QJsonValue argument) -> QCoro::Task<QJsonValue> {
                             if (!bridge)
                                 co_return errorAnswer(kUnavailable);
                             co_return co_await bridge->listen(weakPage, argument);
                         });
    page.registerHandler(QStringLiteral("velmora_stt_stop"),
                         [bridge](QJsonValue) -> QCoro::Task<QJsonValue> {
                             if (!bridge)
                                 co_return QJsonValue(true);
                             co_return co_await bridge->stopListening();
                         });
}

std::optional<QString> SpeechBridge::localeFor(const QJsonValue &argument)
{
    const QJsonValue lang = argument.toObject().value(QStringLiteral("lang"));
    const QString tag = lang.toString();
    if (!lang.isString() || tag.isEmpty())
        return QString::fromLatin1(kDefaultLocale);
    // Only a language tag's characters: the locale picks a model, and page text has no business
    // anywhere near where models are looked up.
    // Anchored as a whole: "$" alone would let a final line break through.
    static const QRegularExpression languageTag(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,35}")));
    if (!languageTag.match(tag).hasMatch())
        return std::nullopt;
    return QString(tag).replace(u'-', u'_');
}

QString SpeechBridge::partialScript(const QString &words)
{
    // Encoded, never pasted: the words are the user's speech and end up in the page's code.
    const QByteArray array = QJsonDocument(QJsonArray{words}).toJson(QJsonDocument::Compact);
    const QString encoded = QString::fromUtf8(array.mid(1, array.size() - 2));
    return QStringLiteral("window.VelmoraSTT && window.VelmoraSTT.onPartial && "
                          "window.VelmoraSTT.onPartial(") +
           encoded + QStringLiteral(");");
}

QCoro::Task<QJsonValue> SpeechBridge::listen(QPointer<ScriptHandlers> page, QJsonValue argument)
{
    QPointer<SpeechBridge> alive(this);
    // A second call while one dictation runs is the page's stop button.
    if (m_current) {
        m_current->stopAsked = true;
        stopRecognizer(m_current->tag);
        co_return textAnswer(QString());
    }
    // The slot is taken before any wait, so that a call close behind this one cannot start a
    // second dictation while this one waits for the microphone or the recogniser.
    auto dictation = std::make_shared<Dictation>();
    dictation->tag = ++m_lastTag;
    dictation->page = page;
    m_current = dictation;
    const quint64 tag = dictation->tag;
    // The words belong to the document that asked: its view closing or going to another page
    // ends the dictation, whatever it still waits for.
    if (page) {
        dictation->pageGone =
            connect(page.data(), &QObject::destroyed, this, [this, tag] { onPageGone(tag); });
        dictation->pageLeft =
            connect(page.data(), &ScriptHandlers::leaving, this, [this, tag] { onPageGone(tag); });
    }

    bool granted = false;
    if (m_microphone)
        granted = co_await m_microphone->request();
    if (!alive)
        co_return errorAnswer(kUnavailable);
    if (!granted) {
        finish(tag, errorAnswer(QStringLiteral("Ca să dictezi, aplicația are nevoie de microfon "
                                               "(Setări → Aplicații → Velmora → Permisiuni).")));
        co_return QJsonValue(*dictation->answer);
    }

    if (m_ready != true) {
        bool ready = false;
        if (m_recognizer) {
            SpeechRecognizer::ErrorHandler onError = [alive](quint64 session, QString code) {
                if (alive)
                    alive->onError(session, code);
            };
            SpeechRecognizer::StatusHandler onStatus = [alive](quint64 session, QString status) {
                if (alive)
                    alive->onStatus(session, status);
            };
            ready = co_await m_recognizer->initialize(std::move(onError), std::move(onStatus));
        }
        if (!alive)
            co_return errorAnswer(kUnavailable);
        m_ready = ready;
        if (!ready) {
            finish(tag, errorAnswer(kUnavailable));
            co_return QJsonValue(*dictation->answer);
        }
    }

    const std::optional<QString> locale = localeFor(argument);
    if (!locale)
        finish(tag, errorAnswer(QStringLiteral(
                        "Dictarea nu a pornit: limba cerută nu este un cod de limbă valid.")));
    else if (dictation->stopAsked || !dictation->page)
        // Stopped, or the page closed, before listening began: nothing was said.
        finish(tag, textAnswer(QString()));
    if (dictation->answer)
        co_return QJsonValue(*dictation->answer);

    ListenOptions options;
    options.session = tag;
    options.locale = *locale;
    SpeechRecognizer::ResultHandler onResult = [alive](quint64 session, SpeechResult result) {
        if (alive)
            alive->onResult(session, result.words, result.final);
    };
    m_listeningTag = tag;
    // Named, not a temporary of the awaited call: a throwing await must destroy it once.
    const QCoro::Task<std::optional<QString>> starting =
        m_recognizer->listen(std::move(options), std::move(onResult));
    std::optional<QJsonObject> refused;
    try {
        if (const std::optional<QString> failed = co_await starting)
            refused = errorAnswer(QStringLiteral("Dictarea nu a pornit: ") + *failed);
    } catch (...) {
        // Whatever the recogniser threw, the slot must not stay taken.
        refused = errorAnswer(kUnavailable);
    }
    if (!alive)
        co_return textAnswer(dictation->lastText);
    if (refused)
        finish(tag, *refused);
    if (dictation->stopAsked || dictation->answer)
        // Failed, stopped, or ended with its page while the recogniser was still starting.
        stopRecognizer(tag);

    if (!dictation->answer) {
        const std::chrono::milliseconds bound = m_answerBound;
        co_await qCoro(&dictation->answered, &FlightSignal::landed, bound);
        if (!alive)
            co_return textAnswer(dictation->lastText);
    }
    if (!dictation->answer) {
        // Nothing ended it in time: answer with what was heard and free the microphone.
        finish(tag, textAnswer(dictation->lastText));
        stopRecognizer(tag);
    }
    co_return QJsonValue(*dictation->answer);
}

QCoro::Task<QJsonValue> SpeechBridge::stopListening()
{
    if (m_current) {
        m_current->stopAsked = true;
        stopRecognizer(m_current->tag);
    }
    co_return QJsonValue(true);
}

SpeechBridge::Dictation *SpeechBridge::current(quint64 tag) const
{
    return m_current && m_current->tag == tag ? m_current.get() : nullptr;
}

void SpeechBridge::finish(quint64 tag, const QJsonObject &answer)
{
    Dictation *dictation = current(tag);
    if (!dictation)
        return;
    // The slot is freed first: the answer may make the page ask again at once.
    const std::shared_ptr<Dictation> ended = std::move(m_current);
    disconnect(ended->pageGone);
    disconnect(ended->pageLeft);
    // The kind only: the words are the user's.
    qCDebug(journeyLog).noquote() << "dictation answered"
                                  << (answer.contains(kError) ? "error" : "text");
    ended->answer = answer;
    ended->answered.land();
}

void SpeechBridge::onResult(quint64 tag, const QString &words, bool final)
{
    Dictation *dictation = current(tag);
    if (!dictation)
        return;
    dictation->lastText = words;
    if (dictation->page && !words.isEmpty())
        dictation->page->runScript(partialScript(words));
    if (final)
        finish(tag, textAnswer(words));
}

void SpeechBridge::onStatus(quint64 tag, const QString &status)
{
    if (status != QLatin1String("done") || !current(tag))
        return;
    // A final result may still be on its way; the answer waits for it a little.
    QTimer::singleShot(m_doneDelay, this, [this, tag] {
        if (Dictation *dictation = current(tag))
            finish(tag, textAnswer(dictation->lastText));
    });
}

void SpeechBridge::onError(quint64 tag, const QString &code)
{
    Dictation *dictation = current(tag);
    if (!dictation)
        return;
    if (code == QLatin1String("error_no_match") || code == QLatin1String("error_speech_timeout") ||
        !dictation->lastText.isEmpty()) {
        finish(tag, textAnswer(dictation->lastText));
        return;
    }
    finish(tag,
           errorAnswer(QStringLiteral("Dictarea nu merge acum (") + code + QStringLiteral(").")));
}

void SpeechBridge::onPageGone(quint64 tag)
{
    Dictation *dictation = current(tag);
    if (!dictation)
        return;
    // Nobody is left to read the words: free the microphone and settle the call.
    const QString heard = dictation->lastText;
    finish(tag, textAnswer(heard));
    stopRecognizer(tag);
}

void SpeechBridge::stopRecognizer(quint64 tag)
{
    if (m_recognizer && m_listeningTag == tag && m_recognizer->isListening())
        m_recognizer->stop();
}

} // namespace velmora
