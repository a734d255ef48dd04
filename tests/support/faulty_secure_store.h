#pragma once

#include "platform/secure_store.h"

namespace velmora::test {

// The real keychain with chosen operations failing as an unreachable keychain does, so a test can
// have a read fail and the next write succeed, which no real outage arranges on demand.
class FaultySecureStore final : public SecureStore
{
public:
    explicit FaultySecureStore(SecureStore &inner)
        : m_inner(inner)
    {}

    int failingReads = 0; // the next N reads fail
    bool removesFail = false;
    bool writesFail = false;

    QCoro::Task<Result> read(QString key) override
    {
        if (failingReads > 0) {
            --failingReads;
            co_return unavailable();
        }
        co_return co_await m_inner.read(key);
    }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        if (writesFail)
            co_return unavailable();
        co_return co_await m_inner.write(key, value);
    }
    QCoro::Task<Result> remove(QString key) override
    {
        if (removesFail)
            co_return unavailable();
        co_return co_await m_inner.remove(key);
    }

    void failEverything()
    {
        failingReads = 1 << 20;
        removesFail = writesFail = true;
    }

private:
    static Result unavailable()
    {
        return Result{Status::Unavailable, QString(),
                      QStringLiteral("The name org.freedesktop.secrets was not provided")};
    }

    SecureStore &m_inner;
};

} // namespace velmora::test
