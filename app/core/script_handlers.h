#pragma once

#include "velmora_core_export.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QObject>

#include <functional>

namespace velmora {

// Named handlers that a platform page calls from its own scripts. The page side is
// `window.velmora.callHandler(name, argument)`, which returns a Promise resolved with the
// handler's answer (any JSON value); the call travels over the view's web channel, which only the
// program's own script in the main frame can reach. A call while a page outside the platform
// shows, or to a name nobody registered, is answered with {"error": "..."} and never reaches a
// handler.
class VELMORA_CORE_EXPORT ScriptHandlers : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<QCoro::Task<QJsonValue>(QJsonValue argument)>;
    // Whether the page that is showing now may use the handlers.
    using OriginCheck = std::function<bool()>;

    static constexpr auto kChannelName = "velmora_handlers";

    explicit ScriptHandlers(OriginCheck mayCall, QObject *parent = nullptr);

    // A later registration under the same name replaces the earlier one.
    void registerHandler(const QString &name, Handler handler);
    bool hasHandler(const QString &name) const { return m_handlers.contains(name); }

    // Called by the page script only. Values cross the channel as JSON text, which keeps
    // objects and arrays intact both ways.
    Q_INVOKABLE void call(int callId, const QString &name, const QString &argumentJson);

    // Runs `script` in the page's own scripts, when the page showing still belongs to the
    // platform; a handler's way to push news into the page while a call is still open.
    void runScript(const QString &script) { emit scriptRequested(script); }

signals:
    void answered(int callId, const QString &answerJson);
    void scriptRequested(const QString &script);
    // The page is going to another document: what its calls started belongs to one that is
    // about to be gone.
    void leaving();

private:
    void answer(int callId, const QJsonValue &value);
    QCoro::Task<> run(int callId, Handler handler, QJsonValue argument);

    OriginCheck m_mayCall;
    QHash<QString, Handler> m_handlers;
};

} // namespace velmora
