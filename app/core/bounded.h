#pragma once

#include "single_flight.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

namespace detail {

template<typename T> struct BoundedState
{
    FlightSignal signal;
    std::optional<T> result;
    bool done = false;
};

template<typename T>
QCoro::Task<> runBounded(std::shared_ptr<BoundedState<T>> state,
                         std::function<QCoro::Task<T>()> action)
{
    try {
        T value = co_await action();
        state->result = std::move(value);
    } catch (...) {
    }
    state->done = true;
    emit state->signal.landed();
}

} // namespace detail

// The action's value, or none when it failed or took longer than `limit`. A late action goes on
// to its end on its own; its value is then dropped.
template<typename T>
QCoro::Task<std::optional<T>> bounded(std::function<QCoro::Task<T>()> action,
                                      std::chrono::milliseconds limit)
{
    auto state = std::make_shared<detail::BoundedState<T>>();
    detail::runBounded<T>(state, std::move(action));
    if (!state->done)
        co_await qCoro(&state->signal, &FlightSignal::landed, limit);
    std::optional<T> result = state->result;
    co_return result;
}

} // namespace velmora
