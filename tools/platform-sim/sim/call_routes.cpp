/*
 * Binds the HTTP paths to the simulator's one CallBoard and turns its results into answers. The
 * API handlers reply through success and refusal with Romanian texts, the control handlers through
 * controlOk and controlError in English. The handlers keep no state, so a call queued through a
 * control path shows up when its account next polls. They hold plain pointers to the simulator and
 * its board, so both must outlive the registered routes.
 */
#include "sim/api_routes.h"
#include "sim/calls.h"
#include "sim/platform_simulator.h"

#include <QJsonArray>

// Arena calls: device registration, the call list that desktop clients poll, the statuses they
// post, the test call, the call-reply endpoint of push devices, and the control paths that place
// and withdraw calls.
namespace velmora::sim {
namespace {

// This GET changes the board, because listFor stamps the first listing of the calls it returns;
// hence the non-const reference. It relies on call.account being set.
HttpResponse listCalls(CallBoard &board, const ApiCall &call)
{
    return success(QJsonObject{{QStringLiteral("calls"), board.listFor(call.account->id)}});
}

// Hands over the parsed body for the decision and the raw bytes for the log. A call queued for
// another account gives the same 404 as an id that was never queued.
HttpResponse postStatus(CallBoard &board, const ApiCall &call)
{
    switch (board.postStatus(*call.account, call.body, call.request.body)) {
    case CallBoard::PostResult::Ok:
        return success(QJsonObject());
    case CallBoard::PostResult::Malformed:
        return refusal(QStringLiteral("Cerere invalidă."), 400);
    // Leaves the switch so that the 404 is also the return at the end of the function. Without a
    // default label the compiler can warn when a new PostResult is not handled.
    case CallBoard::PostResult::UnknownCall:
        break;
    }
    return refusal(QStringLiteral("Apel necunoscut."), 404);
}

// Works on a copy and on top-level keys only; a nested object is replaced whole. Data {call_id:
// 1001, delay: 10} under the overlay {delay: null, extra: 1} becomes {call_id: 1001, extra: 1}.
QJsonObject overlaid(QJsonObject data, const QJsonObject &overlay)
{
    for (auto entry = overlay.begin(); entry != overlay.end(); ++entry) {
        if (entry.value().isNull())
            data.remove(entry.key());
        else
            data.insert(entry.key(), entry.value());
    }
    return data;
}

HttpResponse startTestCall(CallBoard &board, const ApiCall &call)
{
    const QJsonValue device = call.body.value(QStringLiteral("device_id"));
    if (!device.isString() || device.toString().isEmpty())
        return refusal(QStringLiteral("Lipsește identificatorul dispozitivului."), 400);
    // The call is queued before the overlay is applied, so an overlay can change or drop call_id
    // in the answer while the board keeps the real id.
    const QueuedCall queued = board.queueTestCall(*call.account, device.toString());
    return success(overlaid(QJsonObject{{QStringLiteral("call_id"), queued.callId},
                                        {QStringLiteral("delay"), board.testCallDelay()}},
                            board.testStartOverlay()),
                   QStringLiteral("Apelul de probă pleacă în %1 s.").arg(board.testCallDelay()));
}

HttpResponse followTestCall(const CallBoard &board, const ApiCall &call)
{
    // toLongLong clears the flag for empty, non-numeric or overflowing text, which gives 400 here
    // rather than a lookup of id 0.
    bool isNumber = false;
    const qint64 id = call.request.queryValue(QStringLiteral("id")).toLongLong(&isNumber);
    if (!isNumber)
        return refusal(QStringLiteral("Cerere invalidă."), 400);
    const std::optional<QJsonObject> data = board.testCallFollowUp(call.account->id, id);
    if (!data)
        return refusal(QStringLiteral("Apel de probă necunoscut."), 404);
    // The overlay comes after the lookup, so it cannot produce an answer for an unknown test call.
    return success(overlaid(*data, board.testFollowUpOverlay()));
}

std::optional<qint64> callIdOf(const QJsonObject &body)
{
    // toInteger() falls back to 0 for a number with a fraction, so 1001.5 is compared with 0 and
    // refused, while 1001.0 passes.
    const QJsonValue id = body.value(QStringLiteral("call_id"));
    if (!id.isDouble() || id.toDouble() != double(id.toInteger()))
        return std::nullopt;
    return id.toInteger();
}

HttpResponse queueCall(PlatformSimulator &simulator, const QJsonObject &body)
{
    const QJsonValue email = body.value(QStringLiteral("email"));
    if (!email.isString())
        return controlError(QStringLiteral("email must be a text"));
    QString error;
    // The options are checked before the account is looked up: a body with a bad option and an
    // unknown address gets the option's error, not the 404.
    const std::optional<CallOptions> options = CallOptions::fromJson(body, &error);
    if (!options)
        return controlError(error);
    const std::optional<QueuedCall> queued = simulator.queueCall(email.toString(), *options);
    if (!queued)
        return controlError(QStringLiteral("no account with that e-mail address"), 404);
    // The secret is given out so that the caller can play the push device and report to the
    // call-reply endpoint.
    return controlOk(
        {{QStringLiteral("call_id"), queued->callId}, {QStringLiteral("secret"), queued->secret}});
}

} // namespace

void addCallRoutes(PlatformSimulator &simulator)
{
    // The handlers capture this pointer by value; a captured reference to the local would dangle
    // once this function returns.
    CallBoard *board = &simulator.calls();
    simulator.addApiRoute(QStringLiteral("auth/register-device"),
                          {{"POST"}, true, [board](const ApiCall &call) {
                               // The body is stored without any check, so its content cannot lead
                               // to a refusal.
                               board->registerDevice(*call.account, call.body, call.request.body);
                               return success(QJsonObject(),
                                              QStringLiteral("Dispozitiv înregistrat."));
                           }});
    simulator.addApiRoute(QStringLiteral("me/calls"),
                          {{"GET", "POST"}, true, [board](const ApiCall &call) {
                               return call.request.method == "GET" ? listCalls(*board, call)
                                                                   : postStatus(*board, call);
                           }});
    simulator.addApiRoute(QStringLiteral("me/test-call"),
                          {{"GET", "POST"}, true, [board](const ApiCall &call) {
                               return call.request.method == "GET" ? followTestCall(*board, call)
                                                                   : startTestCall(*board, call);
                           }});
    // Push devices report here with the call's secret instead of a bearer token.
    simulator.addPage(QStringLiteral("/Modules/Arena/API/call-reply.php"),
                      {{"POST"}, [board](const HttpRequest &request) {
                           // A missing or unknown call_id also comes back as 403 and therefore
                           // reads "wrong secret".
                           const int status = board->postReply(request);
                           if (status == 200)
                               return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
                           return HttpResponse::json(
                               QJsonObject{{QStringLiteral("ok"), false},
                                           {QStringLiteral("error"),
                                            status == 403 ? QStringLiteral("wrong secret")
                                                          : QStringLiteral("malformed form")}},
                               status);
                       }});

    // Queueing needs the simulator and not just the board, because the account is found there by
    // its e-mail address.
    PlatformSimulator *sim = &simulator;
    addControl(simulator, QStringLiteral("calls"), QByteArrayList{"GET", "POST"},
               [sim](const HttpRequest &request, const QJsonObject &body) {
                   if (request.method == "GET")
                       return HttpResponse::json(sim->calls().toJson());
                   return queueCall(*sim, body);
               });
    addControl(simulator, QStringLiteral("calls/withdraw"), "POST",
               [board](const HttpRequest &, const QJsonObject &body) {
                   const std::optional<qint64> id = callIdOf(body);
                   if (!id)
                       return controlError(QStringLiteral("call_id must be a whole number"));
                   // Withdrawing a call twice succeeds both times, as a withdrawn call is still
                   // found. After a clear, earlier ids give 404.
                   if (!board->withdraw(*id))
                       return controlError(QStringLiteral("no call with that id"), 404);
                   return controlOk();
               });
    addControl(simulator, QStringLiteral("calls/clear"), "POST",
               [board](const HttpRequest &, const QJsonObject &) {
                   board->clear();
                   return controlOk();
               });
    addControl(simulator, QStringLiteral("test-call-delay"), "POST",
               [board](const HttpRequest &, const QJsonObject &body) {
                   const QJsonValue seconds = body.value(QStringLiteral("seconds"));
                   // The range is checked before the cast, so the value always fits an int. A new
                   // delay affects only test calls queued later, and 0 places them at once.
                   if (!seconds.isDouble() || seconds.toDouble() != double(seconds.toInteger()) ||
                       seconds.toInteger() < 0 || seconds.toInteger() > 3600)
                       return controlError(
                           QStringLiteral("seconds must be a whole number from 0 to 3600"));
                   board->setTestCallDelay(int(seconds.toInteger()));
                   return controlOk({{QStringLiteral("seconds"), board->testCallDelay()}});
               });
    addControl(simulator, QStringLiteral("test-call-sent"), "POST",
               [board](const HttpRequest &, const QJsonObject &body) {
                   const QJsonValue sent = body.value(QStringLiteral("sent"));
                   if (!sent.isString())
                       return controlError(QStringLiteral("sent must be a text"));
                   // The follow-up reads this text when it is asked for, so the change also
                   // reaches test calls queued earlier.
                   board->setTestCallSent(sent.toString());
                   return controlOk({{QStringLiteral("sent"), board->testCallSent()}});
               });
    addControl(simulator, QStringLiteral("test-call-answers"), "POST",
               [board](const HttpRequest &, const QJsonObject &body) {
                   const QJsonValue start = body.value(QStringLiteral("start"));
                   const QJsonValue followUp = body.value(QStringLiteral("follow_up"));
                   const auto usable = [](const QJsonValue &value) {
                       return value.isUndefined() || value.isObject();
                   };
                   if (!usable(start) || !usable(followUp))
                       return controlError(QStringLiteral("start and follow_up must be objects"));
                   // Both overlays are replaced together: an absent key becomes an empty object,
                   // so posting only "start" drops the earlier follow-up overlay and an empty
                   // object drops both. An explicit null is refused above.
                   board->setTestCallOverlays(start.toObject(), followUp.toObject());
                   return controlOk();
               });
}

} // namespace velmora::sim
