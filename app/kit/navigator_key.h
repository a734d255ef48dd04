#pragma once

#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <chrono>

class QWidget;

namespace velmora {

class ScreenStack;

// The handle on the current screen stack, for code that runs outside any screen:
// the forced return to the login screen, the ring dialog, the tray hint, the Arena room.
class VELMORA_UI_EXPORT NavigatorKey : public QObject
{
    Q_OBJECT

public:
    explicit NavigatorKey(QObject *parent = nullptr);

    // The application frame hands its stack in; the key forgets it when it goes away.
    void attach(ScreenStack *stack);
    ScreenStack *stack() const { return m_stack; }
    bool hasStack() const { return !m_stack.isNull(); }
    // A stack with at least one page on it.
    bool hasScreen() const;

    // Without a stack these do nothing: the page is deleted and the result is invalid/false.
    QCoro::Task<QVariant> push(QWidget *page);
    bool pop(QVariant result = {});
    bool replaceAll(QWidget *page);
    bool showMessage(const QString &text, std::chrono::milliseconds duration);

signals:
    void stackChanged();

private:
    QPointer<ScreenStack> m_stack;
};

} // namespace velmora
