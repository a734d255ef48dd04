#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace velmora {

// Sends a POST whose body Qt's HTTP layer cannot send a second time: when the connection closes
// before an answer, Qt would silently resend it (up to three times on a reused connection); here
// the reply fails instead, so the caller's own rule decides what happens next.
QNetworkReply *postOnce(QNetworkAccessManager &network, const QNetworkRequest &request,
                        const QByteArray &body);

// True when the exchange ended without a whole answer: no connection, a connection closed or
// reset mid-answer, a body shorter than announced, TLS or proxy failures. An HTTP error status
// with its body is an answer, not a failure.
bool endedWithoutAnswer(const QNetworkReply &reply);

enum class ReplyEnd
{
    Finished,
    TimedOut, // still running: the caller decides what becomes of it
    Gone,     // deleted meanwhile, with the manager that owned it
};

// Waits for the reply to finish, at most `timeout`. A wait on the reply itself would never end
// if the reply were deleted first; this one ends as Gone.
QCoro::Task<ReplyEnd> awaitReply(QNetworkReply *reply, std::chrono::milliseconds timeout);

} // namespace velmora
