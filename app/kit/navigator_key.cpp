/*
 * Forwards navigation calls to whichever ScreenStack was last attached, held by a QPointer so that
 * it reads as null once the stack is destroyed. attach() announces a change through stackChanged,
 * and so does the stack's destruction.
 */
#include "navigator_key.h"

#include "screen_stack.h"

namespace velmora {

NavigatorKey::NavigatorKey(QObject *parent)
    : QObject(parent)
{}

void NavigatorKey::attach(ScreenStack *stack)
{
    // Otherwise the old stack's later destruction would still emit stackChanged.
    if (m_stack)
        disconnect(m_stack, nullptr, this, nullptr);
    m_stack = stack;
    if (stack)
        connect(stack, &QObject::destroyed, this, &NavigatorKey::stackChanged);
    emit stackChanged();
}

bool NavigatorKey::hasScreen() const
{
    return m_stack && m_stack->pageCount() > 0;
}

QCoro::Task<QVariant> NavigatorKey::push(QWidget *page)
{
    if (!m_stack) {
        // With no stack to take the page, it would leak.
        delete page;
        co_return QVariant();
    }
    co_return co_await m_stack->push(page);
}

bool NavigatorKey::pop(QVariant result)
{
    return m_stack && m_stack->pop(std::move(result));
}

bool NavigatorKey::replaceAll(QWidget *page)
{
    if (!m_stack) {
        delete page;
        return false;
    }
    m_stack->replaceAll(page);
    return true;
}

bool NavigatorKey::showMessage(const QString &text, std::chrono::milliseconds duration)
{
    if (!hasScreen())
        return false;
    m_stack->showMessage(text, duration);
    return true;
}

} // namespace velmora
