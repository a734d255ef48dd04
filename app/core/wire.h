#pragma once

#include <QByteArray>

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

} // namespace velmora
