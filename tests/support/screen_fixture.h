#pragma once

#include "client_fixture.h"
#include "core/app_config.h"
#include "core/avatar_loader.h"
#include "elements/avatar_cache.h"
#include "kit/screen_stack.h"
#include "theme/brand.h"

#include "sim/platform_simulator.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace velmora::test {

// What a screen's test stands on: the simulator in a folder of its own, whose authority this
// process trusts, a client of the test's own against it, and the screen stack the screen shows
// on. A test class derives from it after QObject and calls startSimulator from initTestCase,
// startClient from init where it needs a client, and endTest from cleanup.
class ScreenFixture
{
public:
    ScreenFixture(const ScreenFixture &) = delete;
    ScreenFixture &operator=(const ScreenFixture &) = delete;

protected:
    ScreenFixture() = default;
    ~ScreenFixture() { AvatarCache::global().setLoader(nullptr); }

    bool startSimulator()
    {
        if (!m_sim.start(m_simDir.path())) {
            qWarning("the simulator did not start: %s", qPrintable(m_sim.errorString()));
            return false;
        }
        // Pictures load through a loader of the test's own, as the program hands in its own: one
        // the cache made itself would end with the application object, after the TLS back end.
        AvatarCache::global().setLoader(&m_avatars);
        return trustDevelopmentAuthority(m_sim.caCertificatePath());
    }

    // The simulator as it started, and a client that has never signed in.
    void startClient()
    {
        m_sim.reset();
        m_app.start(m_sim.port());
        m_clientStarted = true;
    }

    // Signs in as one of the simulator's demo accounts; false when it has no such account or
    // the sign-in failed.
    bool signIn(const QString &email)
    {
        const sim::Account *account = m_sim.auth().accountByEmail(email);
        return account &&
               !QCoro::waitFor(m_app.api->login(account->email, account->password, false));
    }

    // A new stack of that size with `page` as its only route, shown in the active window.
    ScreenStack &show(QWidget *page, QSize size)
    {
        m_stack = std::make_unique<ScreenStack>();
        m_stack->resize(size);
        m_stack->replaceAll(page);
        m_stack->show();
        m_stack->activateWindow();
        return *m_stack;
    }

    // A page that stands in for one the test does not look at.
    static QLabel *standIn(const QString &text = QStringLiteral("page"))
    {
        return new QLabel(text);
    }

    // Opens a stand-in over the stack, as a screen opens a page of the platform's: open until the
    // test pops it.
    QCoro::Task<> pushStandIn()
    {
        auto *page = standIn();
        co_await m_stack->push(page);
    }

    // The stack as it stands, over the window's backdrop, when VELMORA_SHOTS names a folder.
    void saveShot(const QString &name) const
    {
        const QString dir = qEnvironmentVariable("VELMORA_SHOTS");
        if (dir.isEmpty())
            return;
        // The pages are transparent: the window's backdrop goes under them.
        QPixmap shot(m_stack->size());
        shot.fill(Brand::night);
        m_stack->render(&shot);
        shot.save(dir + QLatin1Char('/') + name);
    }

    // The same at a desktop size and at a small one, each in the file `name` gives that size;
    // the stack keeps its size.
    void saveShots(const std::function<QString(QSize)> &name)
    {
        if (qEnvironmentVariableIsEmpty("VELMORA_SHOTS"))
            return;
        const QSize before = m_stack->size();
        for (const QSize size : {QSize(1200, 800), QSize(420, 560)}) {
            m_stack->resize(size);
            QTest::qWait(50);
            saveShot(name(size));
        }
        m_stack->resize(before);
    }

    // Closes the stack and lets the news of it arrive, waits for pictures on their way (one
    // left at exit would leave its connection behind), and clears the client's keychain.
    void endTest()
    {
        m_stack.reset();
        // A page's opener hears that the stack has gone on the next turn of the event loop.
        QCoreApplication::sendPostedEvents();
        (void)QTest::qWaitFor([] { return AvatarCache::global().loading() == 0; }, 10000);
        if (m_clientStarted)
            m_app.clear();
    }

    AvatarLoader m_avatars;
    QTemporaryDir m_simDir;
    sim::PlatformSimulator m_sim;
    ClientFixture m_app;
    std::unique_ptr<ScreenStack> m_stack;

private:
    bool m_clientStarted = false;
};

} // namespace velmora::test
