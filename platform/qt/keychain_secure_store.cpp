#include "keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <QScopeGuard>
#include <qt6keychain/keychain.h>

namespace velmora {

namespace {

SecureStore::Result resultOf(const QKeychain::Job &job)
{
    using Status = SecureStore::Status;
    switch (job.error()) {
    case QKeychain::NoError:
        return {Status::Ok, {}, {}};
    case QKeychain::EntryNotFound:
        return {Status::NotFound, {}, {}};
    case QKeychain::NoBackendAvailable:
        return {Status::Unavailable, {}, job.errorString()};
    default:
        return {Status::Failed, {}, job.errorString()};
    }
}

// Runs a started job to its end or to the time limit. A job that is still running then is left
// to finish and delete itself; its answer is ignored.
QCoro::Task<SecureStore::Result> finish(QKeychain::Job *job, std::chrono::milliseconds timeout,
                                        std::shared_ptr<int> inFlight)
{
    ++*inFlight;
    const auto ended = qScopeGuard([inFlight] { --*inFlight; });
    // Not deleted by itself while the wait lasts: the wait resumes through a call queued on the
    // job, and a loop that flushes deletions first (a test's wait) would drop that call with the
    // job, leaving this coroutine suspended for ever.
    job->setAutoDelete(false);
    QPointer<QKeychain::Job> guard(job);
    job->start();
    const auto done = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    if (!guard)
        co_return SecureStore::Result{SecureStore::Status::Failed, {}, QStringLiteral("lost job")};
    if (!done) {
        job->setAutoDelete(true);
        co_return SecureStore::Result{SecureStore::Status::Unavailable,
                                      {},
                                      QStringLiteral("the keychain did not answer in time")};
    }
    job->deleteLater();
    SecureStore::Result result = resultOf(*job);
    if (result.ok()) {
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            result.value = reader->textData();
    }
    co_return result;
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout)
{}

QCoro::Task<SecureStore::Result> KeychainSecureStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_return co_await finish(job, m_timeout, m_inFlight);
}

QCoro::Task<SecureStore::Result> KeychainSecureStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    co_return co_await finish(job, m_timeout, m_inFlight);
}

QCoro::Task<SecureStore::Result> KeychainSecureStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    Result result = co_await finish(job, m_timeout, m_inFlight);
    if (result.status == Status::NotFound)
        result.status = Status::Ok;
    co_return result;
}

} // namespace velmora
