#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora {

// A key-value store protected for the current user (the OS keychain). Every operation is
// asynchronous and bounded: an unreachable store answers Unavailable instead of hanging.
class SecureStore
{
public:
    enum class Status
    {
        Ok,
        NotFound,
        Unavailable, // no keychain service, or it did not answer in time
        Failed,
    };

    struct Result
    {
        Status status = Status::Failed;
        QString value; // the text read, for Ok reads
        QString error; // why, for anything but Ok and NotFound

        bool ok() const { return status == Status::Ok; }
    };

    virtual ~SecureStore() = default;

    virtual QCoro::Task<Result> read(QString key) = 0;
    virtual QCoro::Task<Result> write(QString key, QString value) = 0;
    // Removing a key that does not exist is Ok.
    virtual QCoro::Task<Result> remove(QString key) = 0;
};

} // namespace velmora
