#pragma once

#include "platform/secure_store.h"

#include <QStringList>

namespace velmora::test {

// Passes every call to a real store and notes it, so a test can see when the keychain is used.
class RecordingSecureStore final : public SecureStore
{
public:
    RecordingSecureStore(SecureStore &inner, QStringList *sharedLog)
        : m_inner(inner)
        , m_log(sharedLog)
    {}

    QCoro::Task<Result> read(QString key) override
    {
        m_log->append(QStringLiteral("secure.read ") + key);
        co_return co_await m_inner.read(key);
    }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        m_log->append(QStringLiteral("secure.write ") + key);
        co_return co_await m_inner.write(key, value);
    }
    QCoro::Task<Result> remove(QString key) override
    {
        m_log->append(QStringLiteral("secure.remove ") + key);
        co_return co_await m_inner.remove(key);
    }

private:
    SecureStore &m_inner;
    QStringList *m_log;
};

} // namespace velmora::test
