#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

namespace velmora {

class Session;

// The resident side as the start-up sequence sees it: the window first, the calls once signed in.
class ResidentStart
{
public:
    virtual ~ResidentStart() = default;
    virtual QCoro::Task<> initWindow(QStringList arguments) = 0;
    virtual void start() = 0;
};

// The shared browser environment as the start-up sequence sees it.
class BrowserEnvironment
{
public:
    virtual ~BrowserEnvironment() = default;
    virtual QCoro::Task<> init() = 0;
};

struct StartupSteps
{
    ResidentStart &calls;
    BrowserEnvironment &browser;
    Session &session;
    // Builds the application root with its first screen.
    std::function<void(bool signedIn)> mount;
};

// The start-up sequence: every step completes before the next one starts.
QCoro::Task<> runStartup(StartupSteps steps, QStringList arguments);

} // namespace velmora
