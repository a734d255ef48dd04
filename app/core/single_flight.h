#pragma once

#include "velmora_core_export.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace velmora {

class VELMORA_CORE_EXPORT FlightSignal : public QObject
{
    Q_OBJECT

public slots:
    // Emits landed the first time only. A wait fed by two sources (a reply's end and its
    // deletion) must resume once: the wait resumes through a queued call, and a second one
    // still queued would resume a coroutine that has already ended.
    void land()
    {
        if (m_landed)
            return;
        m_landed = true;
        emit landed();
    }

signals:
    void landed();

private:
    bool m_landed = false;
};

// One operation in flight at a time: callers that arrive while it runs wait for the same result
// instead of starting their own. The slot is empty again once the operation has completed.
template<typename T> class SingleFlight
{
public:
    bool pending() const { return m_current != nullptr; }

    template<typename Start> QCoro::Task<T> run(Start start)
    {
        if (std::shared_ptr<Flight> flight = m_current) {
            co_await qCoro(&flight->signal, &FlightSignal::landed);
            if (flight->error)
                std::rethrow_exception(flight->error);
            // A copy for each caller: QCoro moves from a non-const lvalue given to co_return.
            co_return T(*flight->result);
        }
        auto flight = std::make_shared<Flight>();
        m_current = flight;
        try {
            flight->result = co_await start();
        } catch (...) {
            flight->error = std::current_exception();
        }
        m_current.reset();
        emit flight->signal.landed();
        if (flight->error)
            std::rethrow_exception(flight->error);
        co_return T(*flight->result);
    }

private:
    struct Flight
    {
        FlightSignal signal;
        std::optional<T> result;
        std::exception_ptr error;
    };

    std::shared_ptr<Flight> m_current;
};

} // namespace velmora
