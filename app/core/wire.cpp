#include "wire.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace velmora {

namespace {

// A body that can be read once and never rewound. Qt resends a request only after rewinding its
// body; a rewind that fails turns the resend into an error on the reply.
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override
    {
        return m_data.size() - m_read + QIODevice::bytesAvailable();
    }
    qint64 size() const override { return m_data.size(); }

protected:
    qint64 readData(char *out, qint64 maximum) override
    {
        const qint64 count = std::min(maximum, qint64(m_data.size()) - m_read);
        if (count <= 0)
            return m_read >= m_data.size() ? -1 : 0;
        std::memcpy(out, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

} // namespace

QNetworkReply *postOnce(QNetworkAccessManager &network, const QNetworkRequest &request,
                        const QByteArray &body)
{
    QNetworkRequest once(request);
    // The length is known, so Qt streams the body instead of buffering (and rewinding) a copy.
    once.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    once.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *device = new OneShotBody(body);
    QNetworkReply *reply = network.post(once, device);
    device->setParent(reply);
    return reply;
}

bool endedWithoutAnswer(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return false;
    // Network, TLS and proxy failures, and a resend that was refused.
    if (error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ContentReSendError)
        return true;
    return error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

} // namespace velmora
