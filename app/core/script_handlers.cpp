#include "script_handlers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace velmora {

ScriptHandlers::ScriptHandlers(OriginCheck mayCall, QObject *parent)
    : QObject(parent)
    , m_mayCall(std::move(mayCall))
{}

void ScriptHandlers::registerHandler(const QString &name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

void ScriptHandlers::call(int callId, const QString &name, const QString &argumentJson)
{
    // Besides the channel being out of the pages' reach: the page showing must be the platform's.
    if (!m_mayCall || !m_mayCall()) {
        answer(callId,
               QJsonObject{{QStringLiteral("error"),
                            QStringLiteral("Pagina nu are voie să folosească aplicația.")}});
        return;
    }
    const auto found = m_handlers.constFind(name);
    if (found == m_handlers.cend()) {
        answer(callId, QJsonObject{{QStringLiteral("error"),
                                    QStringLiteral("Funcția cerută nu există în aplicație.")}});
        return;
    }
    // A JSON text of one value; anything else (or nothing) is null.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + argumentJson.toUtf8() + QByteArray("]"));
    run(callId, *found, document.array().isEmpty() ? QJsonValue() : document.array().first());
}

void ScriptHandlers::answer(int callId, const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    emit answered(callId, QString::fromUtf8(text.mid(1, text.size() - 2)));
}

QCoro::Task<> ScriptHandlers::run(int callId, Handler handler, QJsonValue argument)
{
    QPointer<ScriptHandlers> alive(this);
    const QJsonValue answer = co_await handler(argument);
    if (alive)
        alive->answer(callId, answer);
}

} // namespace velmora
