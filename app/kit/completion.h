#pragma once

#include <QCoreApplication>
#include <QVariant>

#include <coroutine>
#include <memory>

namespace velmora {

// A result that arrives once and that one coroutine awaits: what a pushed page, a dialog or a
// sheet hands back when it closes. The awaiting coroutine resumes from the event loop, never
// from inside the code that closed the page.
class Completion
{
public:
    bool isDone() const { return m_done; }
    QVariant result() const { return m_result; }

    // The first call wins; later ones are ignored.
    void complete(QVariant result)
    {
        if (m_done)
            return;
        m_done = true;
        m_result = std::move(result);
        if (m_waiter) {
            const std::coroutine_handle<> waiter = std::exchange(m_waiter, nullptr);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

    struct Awaiter
    {
        std::shared_ptr<Completion> completion;

        bool await_ready() const noexcept { return completion->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept
        {
            completion->m_waiter = waiter;
        }
        QVariant await_resume() const { return completion->m_result; }
    };

private:
    bool m_done = false;
    QVariant m_result;
    std::coroutine_handle<> m_waiter;
};

// `co_await awaitResult(completion)` gives the result once it has arrived.
inline Completion::Awaiter awaitResult(std::shared_ptr<Completion> completion)
{
    return Completion::Awaiter{std::move(completion)};
}

} // namespace velmora
