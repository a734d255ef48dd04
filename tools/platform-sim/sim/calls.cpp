/*
 * Holds the calls in memory and derives their state on demand. Queueing fixes a listing window on
 * the board's elapsed-time clock, and isListed, secondsLeft and state compare it with the present,
 * so no timer has to change a call; wall-clock stamps serve the reports. Incoming posts are logged
 * and matched to calls by id, where the first delivery and the first final status are kept, and a
 * final status ends the listing of an ordinary call. A call with a raw record is exempt from that
 * and from expiry. There is no locking, so calls into one board must not overlap.
 */
#include "sim/calls.h"

#include "sim/accounts.h"
#include "sim/http_parser.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cmath>

namespace velmora::sim {
namespace {

// The only statuses postStatus accepts. "delivered" is recorded as a delivery, while the other
// three are final and end the listing.
const QStringList kStatuses = {QStringLiteral("delivered"), QStringLiteral("accepted"),
                               QStringLiteral("declined"), QStringLiteral("missed")};

// For stamps shown to readers. Listing windows use now() instead, so that setting the system clock
// does not shorten or stretch a call.
qint64 wallNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString newSecret()
{
    // 128 bits from the system's secure source, as hexadecimal text.
    QByteArray bytes(16, Qt::Uninitialized);
    // The 16 bytes are exactly four quint32 words. The size must stay a multiple of four, as the
    // generator writes whole words.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return QString::fromLatin1(bytes.toHex());
}

// A JSON number with a whole value that a qint64 holds exactly.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    // toInteger() gives 0 for a number it cannot represent, so 12.5 fails the comparison with 0.
    // Undefined, null and text values already fail isDouble().
    if (!value.isDouble() || value.toDouble() != double(value.toInteger()))
        return std::nullopt;
    return value.toInteger();
}

// An undefined value put into a QJsonObject leaves its key out; null keeps the key visible in the
// logged entry.
QJsonValue nullIfUndefined(const QJsonValue &value)
{
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

QJsonValue optionalMs(const std::optional<qint64> &ms)
{
    return ms ? QJsonValue(*ms) : QJsonValue(QJsonValue::Null);
}

// Only a null string becomes JSON null; an empty but non-null one stays a text.
QJsonValue textOrNull(const QString &text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

// Starts from the defaults and overrides just the keys present, so an empty object is valid and
// unknown keys are ignored. The first bad key ends the reading. The error pointer must not be
// null, and its text is written only on failure.
std::optional<CallOptions> CallOptions::fromJson(const QJsonObject &object, QString *error)
{
    const auto fail = [error](const char *text) {
        *error = QString::fromLatin1(text);
        return std::nullopt;
    };
    CallOptions options;
    if (object.contains(QStringLiteral("session_id"))) {
        const QJsonValue session = object.value(QStringLiteral("session_id"));
        // An explicit null is stored as null, whereas leaving the key out keeps the default id.
        if (!session.isNull() && !integerOf(session))
            return fail("session_id must be a whole number or null");
        options.sessionId = session;
    }
    for (const auto &[key, target] :
         {std::pair{"caller", &options.caller}, std::pair{"what", &options.what}}) {
        if (!object.contains(QLatin1String(key)))
            continue;
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            return fail("caller and what must be texts (use \"record\" for anything else)");
        *target = value.toString();
    }
    if (object.contains(QStringLiteral("left"))) {
        const QJsonValue left = object.value(QStringLiteral("left"));
        // Fractions are allowed. With 0 the call expires at the moment it is placed, so it is
        // never listed unless it has a record. The upper limit also keeps the later conversion to
        // milliseconds in range.
        if (!left.isDouble() || !std::isfinite(left.toDouble()) || left.toDouble() < 0 ||
            left.toDouble() > kMaxLeftSeconds)
            return fail("left must be a number of seconds from 0 to 86400");
        options.leftSeconds = left.toDouble();
    }
    if (object.contains(QStringLiteral("test"))) {
        const QJsonValue test = object.value(QStringLiteral("test"));
        if (!test.isBool())
            return fail("test must be true or false (use \"record\" for anything else)");
        options.test = test.toBool();
    }
    if (object.contains(QStringLiteral("record"))) {
        const QJsonValue record = object.value(QStringLiteral("record"));
        if (!record.isObject())
            return fail("record must be a JSON object");
        // The content is not checked. Setting it makes raw() true, which switches off expiry and
        // final statuses in isListed.
        options.record = record.toObject();
    }
    return options;
}

QString CallReply::field(const QString &name) const
{
    for (const auto &[key, value] : fields) {
        if (key == name)
            return value;
    }
    return {};
}

CallBoard::CallBoard()
{
    // elapsed() is undefined on a timer that was never started, so this must come before the first
    // call is queued.
    m_clock.start();
}

// Returns a copy, in which later deliveries and statuses do not show; findCall gives the current
// entry.
QueuedCall CallBoard::queue(const Account &account, const CallOptions &options, int delaySeconds,
                            const QString &deviceId)
{
    QueuedCall call;
    call.callId = m_nextCallId++;
    call.secret = newSecret();
    call.accountId = account.id;
    call.email = account.email;
    call.options = options;
    call.deviceId = deviceId;
    call.queuedMs = wallNow();
    // placedMs and listedFrom are the same moment on two clocks. Queued at board time 2000 with a
    // 10 s delay and 45 s of ringing, a call is listed from 12000 and expires at 57000. Widening
    // to qint64 first keeps the product from overflowing an int.
    call.placedMs = call.queuedMs + qint64(delaySeconds) * 1000;
    call.listedFrom = now() + qint64(delaySeconds) * 1000;
    call.expiresAt = call.listedFrom + qint64(std::llround(options.leftSeconds * 1000));
    m_calls.append(call);
    return m_calls.last();
}

QueuedCall CallBoard::queueTestCall(const Account &account, const QString &deviceId)
{
    CallOptions options;
    // Without this the default session id of CallOptions would go out with the test call.
    options.sessionId = QJsonValue::Null;
    options.caller = kTestCaller;
    options.what = QStringLiteral("Arena");
    options.leftSeconds = kTestCallLeftSeconds;
    options.test = true;
    return queue(account, options, m_testCallDelay, deviceId);
}

bool CallBoard::withdraw(qint64 callId)
{
    QueuedCall *call = find(callId);
    if (!call)
        return false;
    // The call stays in m_calls, so it still appears in toJson and still accepts status posts.
    call->withdrawn = true;
    return true;
}

void CallBoard::clear()
{
    m_calls.clear();
    m_statuses.clear();
    m_registrations.clear();
    m_replies.clear();
}

void CallBoard::reset()
{
    clear();
    // These values mirror the member initialisers in the class; a new setting has to be added in
    // both places.
    m_testCallDelay = kDefaultTestCallDelay;
    m_testCallSent = kDefaultTestSent;
    m_testStartOverlay = {};
    m_testFollowUpOverlay = {};
}

// The pointer leads into m_calls and is good only until that list changes, for instance by a queue
// or a clear.
QueuedCall *CallBoard::find(qint64 callId)
{
    for (QueuedCall &call : m_calls) {
        if (call.callId == callId)
            return &call;
    }
    return nullptr;
}

const QueuedCall *CallBoard::findCall(qint64 callId) const
{
    for (const QueuedCall &call : m_calls) {
        if (call.callId == callId)
            return &call;
    }
    return nullptr;
}

bool CallBoard::isListed(const QueuedCall &call) const
{
    // Read once so that both ends of the window are tested against the same instant. The window
    // includes listedFrom and excludes expiresAt.
    const qint64 at = now();
    if (call.withdrawn || at < call.listedFrom)
        return false;
    return call.raw() || (call.finalStatus.isEmpty() && at < call.expiresAt);
}

qint64 CallBoard::secondsLeft(const QueuedCall &call) const
{
    const qint64 remaining = call.expiresAt - now();
    // Adding 999 rounds up: 44001 ms gives 45, 44000 ms gives 44 and 1 ms gives 1.
    return remaining <= 0 ? 0 : (remaining + 999) / 1000;
}

// The order of the tests sets the precedence. Withdrawal hides everything else, a status posted
// before placement still reads "waiting", and a raw call rings whatever its final status.
QString CallBoard::state(const QueuedCall &call) const
{
    if (call.withdrawn)
        return QStringLiteral("withdrawn");
    if (now() < call.listedFrom)
        return QStringLiteral("waiting");
    if (call.raw())
        return QStringLiteral("ringing");
    if (!call.finalStatus.isEmpty())
        return call.finalStatus;
    return isListed(call) ? QStringLiteral("ringing") : QStringLiteral("expired");
}

QJsonArray CallBoard::listFor(int accountId)
{
    QJsonArray list;
    for (QueuedCall &call : m_calls) {
        if (call.accountId != accountId || !isListed(call))
            continue;
        // Set once, so later polls do not move it. The loop needs a reference, since a stamp on a
        // copy would be lost.
        if (!call.firstListedMs)
            call.firstListedMs = wallNow();
        // The record goes out untouched, so a call_id inside it may differ from the board's own
        // id, which withdraw and postStatus use.
        if (call.raw()) {
            list.append(*call.options.record);
            continue;
        }
        list.append(QJsonObject{
            {QStringLiteral("call_id"), call.callId},
            {QStringLiteral("session_id"), call.options.sessionId},
            {QStringLiteral("caller"), call.options.caller},
            {QStringLiteral("what"), call.options.what},
            {QStringLiteral("left"), secondsLeft(call)},
            {QStringLiteral("test"), call.options.test},
        });
    }
    return list;
}

CallBoard::PostResult CallBoard::postStatus(const Account &account, const QJsonObject &body,
                                            const QByteArray &raw)
{
    const QJsonValue info = body.value(QStringLiteral("info"));
    CallStatus entry{account.email,
                     nullIfUndefined(body.value(QStringLiteral("call_id"))),
                     nullIfUndefined(body.value(QStringLiteral("status"))),
                     nullIfUndefined(info),
                     wallNow(),
                     false,
                     raw};
    // Every return below passes through here, which keeps the logged outcome equal to the returned
    // one; a direct return would leave the post out of the log.
    const auto record = [this, &entry](PostResult result) {
        entry.ok = result == PostResult::Ok;
        m_statuses.append(entry);
        return result;
    };

    const std::optional<qint64> callId = integerOf(entry.callId);
    // toString() gives an empty text for anything that is not a string, so a numeric or absent
    // status fails the list check.
    const QString status = entry.status.toString();
    if (!callId || !kStatuses.contains(status) || !(entry.info.isNull() || entry.info.isObject()))
        return record(PostResult::Malformed);
    QueuedCall *call = find(*callId);
    if (!call || call->accountId != account.id)
        return record(PostResult::UnknownCall);
    // The first final status stands: "missed" after "accepted" is logged and answered with Ok but
    // changes nothing. Whether the call is still listed is not checked, so late statuses count
    // too.
    if (status == QLatin1String("delivered"))
        markDelivered(*call, entry.info.toObject());
    else if (call->finalStatus.isEmpty())
        call->finalStatus = status;
    return record(PostResult::Ok);
}

// Status posts and call-reply reports both end here. Whichever comes first fixes the time and the
// info, so the lag in the follow-up measures the earliest report.
void CallBoard::markDelivered(QueuedCall &call, const QJsonObject &info)
{
    if (call.deliveredMs)
        return;
    call.deliveredMs = wallNow();
    call.deliveredInfo = info;
}

void CallBoard::registerDevice(const Account &account, const QJsonObject &body,
                               const QByteArray &raw)
{
    // This is a log rather than a set of devices: registering again adds another entry.
    m_registrations.append({account.email, body, raw, wallNow()});
}

std::optional<QJsonObject> CallBoard::testCallFollowUp(int accountId, qint64 callId) const
{
    const QueuedCall *found = findCall(callId);
    // An unknown id, another account's call and an ordinary call all give the same empty result.
    if (!found || found->accountId != accountId || !found->options.test)
        return std::nullopt;
    // Until placement "sent" is empty and "age" is 0. With a 10 s delay, a question 12 s after
    // queueing gets an age of 2.
    const bool placed = now() >= found->listedFrom;
    QJsonObject data{
        {QStringLiteral("sent"), placed ? m_testCallSent : QString()},
        {QStringLiteral("delivered"), found->deliveredMs.has_value()},
        {QStringLiteral("info"), found->deliveredInfo},
        {QStringLiteral("age"), placed ? (now() - found->listedFrom) / 1000 : 0},
        {QStringLiteral("answered"), found->finalStatus == QLatin1String("accepted")},
        {QStringLiteral("status"), found->finalStatus},
    };
    // The key is absent until a delivery is reported. A report 2700 ms after placement gives 2,
    // and one that came before placement gives 0 instead of a negative number.
    if (found->deliveredMs)
        data.insert(QStringLiteral("lag"),
                    std::max<qint64>(0, (*found->deliveredMs - found->placedMs) / 1000));
    return data;
}

int CallBoard::postReply(const HttpRequest &request)
{
    CallReply reply;
    reply.raw = request.body;
    reply.contentType = request.header("Content-Type");
    reply.atMs = wallNow();
    bool wellFormed = true;
    // The body is read as form pairs whatever the content type, which is only recorded. Empty
    // pairs, as in "a=1&&b=2", are skipped.
    for (const QByteArray &pair : request.body.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first equals sign splits, so "info=a=b" has the value "a=b". A pair without one
        // is a name with an empty value.
        const qsizetype equals = pair.indexOf('=');
        const auto name = percentDecode(equals < 0 ? pair : pair.left(equals), true);
        const auto value = percentDecode(equals < 0 ? QByteArray() : pair.mid(equals + 1), true);
        if (!name || !value) {
            wellFormed = false;
            break;
        }
        reply.fields.append({QString::fromUtf8(*name), QString::fromUtf8(*value)});
    }
    if (!wellFormed) {
        // One undecodable pair refuses the whole body. The fields read before it are dropped, but
        // the raw bytes stay in the log.
        reply.fields.clear();
        reply.httpStatus = 400;
        m_replies.append(reply);
        return reply.httpStatus;
    }

    bool isNumber = false;
    const qint64 callId = reply.field(QStringLiteral("call_id")).toLongLong(&isNumber);
    QueuedCall *call = isNumber ? find(callId) : nullptr;
    const QString secret = reply.field(QStringLiteral("secret"));
    // The null check has to come first, as an absent, non-numeric or unknown call_id leaves call
    // null. An empty secret never matches.
    const bool authorised = call && !secret.isEmpty() && secret == call->secret;
    reply.httpStatus = authorised ? 200 : 403;
    // Any other status from an authorised sender is answered with 200 and only logged. The info
    // arrives as JSON text; text that is not a JSON object is kept as an empty one.
    if (authorised && reply.field(QStringLiteral("status")) == QLatin1String("delivered"))
        markDelivered(
            *call, QJsonDocument::fromJson(reply.field(QStringLiteral("info")).toUtf8()).object());
    m_replies.append(reply);
    return reply.httpStatus;
}

QJsonObject CallBoard::toJson(const QueuedCall &call) const
{
    const bool listed = isListed(call);
    // expires_ms converts board time to wall time as the present plus what remains: 45 s before
    // expiry it lies 45000 ms ahead. It is worked out anew for each answer, so it can differ
    // slightly between two of them.
    return {
        {QStringLiteral("call_id"), call.callId},
        {QStringLiteral("secret"), call.secret},
        {QStringLiteral("email"), call.email},
        {QStringLiteral("session_id"), call.options.sessionId},
        {QStringLiteral("caller"), call.options.caller},
        {QStringLiteral("what"), call.options.what},
        {QStringLiteral("test"), call.options.test},
        {QStringLiteral("record"),
         call.raw() ? QJsonValue(*call.options.record) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("device_id"),
         call.options.test ? QJsonValue(call.deviceId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("state"), state(call)},
        {QStringLiteral("listed"), listed},
        {QStringLiteral("left"),
         listed && !call.raw() ? QJsonValue(secondsLeft(call)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("final_status"),
         textOrNull(call.finalStatus.isEmpty() ? QString() : call.finalStatus)},
        {QStringLiteral("queued_ms"), call.queuedMs},
        {QStringLiteral("placed_ms"), call.placedMs},
        {QStringLiteral("expires_ms"), call.raw()
                                           ? QJsonValue(QJsonValue::Null)
                                           : QJsonValue(wallNow() + (call.expiresAt - now()))},
        {QStringLiteral("first_listed_ms"), optionalMs(call.firstListedMs)},
        {QStringLiteral("delivered_ms"), optionalMs(call.deliveredMs)},
    };
}

QJsonObject CallBoard::toJson() const
{
    QJsonArray calls;
    for (const QueuedCall &call : m_calls)
        calls.append(toJson(call));
    QJsonArray statuses;
    for (const CallStatus &status : m_statuses) {
        statuses.append(QJsonObject{{QStringLiteral("email"), status.email},
                                    {QStringLiteral("call_id"), status.callId},
                                    {QStringLiteral("status"), status.status},
                                    {QStringLiteral("info"), status.info},
                                    {QStringLiteral("at_ms"), status.atMs},
                                    {QStringLiteral("ok"), status.ok},
                                    {QStringLiteral("raw"), QString::fromUtf8(status.raw)}});
    }
    QJsonArray registrations;
    for (const DeviceRegistration &registration : m_registrations) {
        registrations.append(
            QJsonObject{{QStringLiteral("email"), registration.email},
                        {QStringLiteral("body"), registration.body},
                        {QStringLiteral("at_ms"), registration.atMs},
                        {QStringLiteral("raw"), QString::fromUtf8(registration.raw)}});
    }
    QJsonArray replies;
    for (const CallReply &reply : m_replies) {
        // Pairs in an array keep the order and repeated names, which an object would lose.
        QJsonArray fields;
        for (const auto &[name, value] : reply.fields)
            fields.append(QJsonArray{name, value});
        QJsonObject entry{{QStringLiteral("fields"), fields},
                          {QStringLiteral("raw"), QString::fromUtf8(reply.raw)},
                          {QStringLiteral("content_type"), QString::fromUtf8(reply.contentType)},
                          {QStringLiteral("at_ms"), reply.atMs},
                          {QStringLiteral("http_status"), reply.httpStatus}};
        // The known fields are repeated at the top level for direct lookup, taking the first of
        // each name.
        for (const char *name : {"call_id", "secret", "status", "info"})
            entry.insert(QLatin1String(name), textOrNull(reply.field(QLatin1String(name))));
        replies.append(entry);
    }
    // The delay and the "sent" text are included, but the two overlays are not.
    return {
        {QStringLiteral("calls"), calls},
        {QStringLiteral("statuses"), statuses},
        {QStringLiteral("registrations"), registrations},
        {QStringLiteral("replies"), replies},
        {QStringLiteral("test_call_delay"), m_testCallDelay},
        {QStringLiteral("test_call_sent"), m_testCallSent},
    };
}

} // namespace velmora::sim
