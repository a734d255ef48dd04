/*
 * Declares a page widget that reaches preferences, network, session and OS only through the
 * Services handed to its constructor. Its methods fall into builders, coroutines that wait for
 * services, and show methods that draw the state members.
 */
#pragma once

#include "core/quiet_hours.h"
#include "core/test_call.h"
#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QStackedLayout;
class QPushButton;

namespace velmora {

class ApiClient;
class LinkRow;
class Preferences;
class Session;
class TextBlock;
class ToggleSwitch;
class WindowLifecycle;

// "Apeluri Arena": start with the OS, the quiet hours, and a test call followed to a verdict.
class VELMORA_UI_EXPORT CallSettingsScreen : public QWidget
{
    Q_OBJECT

public:
    // The three references are kept for the life of the screen, so their objects must outlive it.
    // Either autostart callback may be empty: the state then reads as off and a click writes
    // nothing.
    struct Services
    {
        Preferences &preferences;
        ApiClient &api;
        Session &session;
        std::function<bool()> autostartOn;
        std::function<QCoro::Task<>(bool)> setAutostart;
        TestCall::Clock clock; // the steady clock when empty
        // Whether closing hides the window beside the clock; when empty, it does.
        std::function<bool()> trayHere;
    };

    explicit CallSettingsScreen(Services services, QWidget *parent = nullptr);
    ~CallSettingsScreen() override;

    // Turns true once the first load has finished and stays so.
    bool isLoaded() const { return m_loaded; }
    TestCall &testCall() { return *m_test; }

private:
    QWidget *buildContent();
    QWidget *autostartCard();
    QWidget *testCard();
    QWidget *quietCard();
    QCoro::Task<> load();
    QCoro::Task<> checkAll();
    QCoro::Task<> switchAutostart(bool on);
    QCoro::Task<> pick(bool start);
    void save();
    void resumed();
    void showAutostart();
    void showQuiet();
    void showTest();

    // Must stay the first member, because the initialisers of m_test and m_trayHere read from it.
    Services m_services;
    TestCall *m_test;
    WindowLifecycle *m_lifecycle;
    QuietHours m_quiet;
    bool m_trayHere = true;
    // A starting value only; checkAll() overwrites it during the first load.
    bool m_autostart = true;
    bool m_loaded = false;
    // The widget pointers from here on are set while the constructor runs and belong to their Qt
    // parents, so the screen does not delete them itself.
    QStackedLayout *m_pages = nullptr;
    ToggleSwitch *m_autostartSwitch = nullptr;
    TextBlock *m_autostartText = nullptr;
    ToggleSwitch *m_quietSwitch = nullptr;
    TextBlock *m_quietText = nullptr;
    QWidget *m_quietTimes = nullptr;
    LinkRow *m_fromRow = nullptr;
    LinkRow *m_toRow = nullptr;
    TextBlock *m_countdown = nullptr;
    QPushButton *m_testButton = nullptr;
    TextBlock *m_calling = nullptr;
    TextBlock *m_message = nullptr;
};

} // namespace velmora
