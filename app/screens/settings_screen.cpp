/*
 * Builds the settings page and fills two of its rows from answers that arrive later. The
 * constructor lays out the rows from the request and the services, connects their clicks and then
 * starts load(), which puts the version under the update row and has loadCalls() work out the line
 * under the calls row. The screen may be closed while a coroutine waits, so a coroutine that
 * touches it after a wait first checks a QPointer to it.
 */
#include "settings_screen.h"

#include "core/quiet_hours.h"
#include "elements/link_row.h"
#include "elements/user_avatar.h"
#include "kit/app_bar.h"
#include "kit/card.h"
#include "kit/icon_button.h"
#include "kit/page_scroll.h"
#include "kit/screen_stack.h"
#include "kit/text_block.h"
#include "platform/app_version.h"
#include "theme/brand.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

// Request and services are moved into members because the click handlers read them long after the
// constructor has returned.
SettingsScreen::SettingsScreen(HomeSettingsRequest request, Services services, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("SettingsScreen"));
    fillPageBackground(this, Brand::night);

    auto *bar = new AppBar(QStringLiteral("Setări"), this);
    // The same limit as for the scrolled column below, so that the bar's content and the rows
    // share one width on a wide window.
    bar->setColumnWidth(kListColumnMax);
    bar->addBackButton(QStringLiteral("Înapoi"))->setObjectName(QStringLiteral("settings_back"));

    QScrollArea *scroll = pageScroll(nullptr, this, kListColumnMax);
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(0);

    const QString name = m_request.user.value(QStringLiteral("name")).toString();
    auto *profile = new QWidget;
    auto *profileRow = new QHBoxLayout(profile);
    profileRow->setContentsMargins(0, 0, 0, 0);
    profileRow->setSpacing(14);
    profileRow->addWidget(
        new UserAvatar(name, m_request.user.value(QStringLiteral("avatar_url")).toString(), 28,
                       Brand::gold, Brand::night));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *nameLine = textBlock(name, 19, 900, Brand::white, 1);
    nameLine->setObjectName(QStringLiteral("settings_name"));
    names->addWidget(nameLine);
    names->addWidget(textBlock(m_request.roleLabel, 14, 600, Brand::goldLight, 1));
    profileRow->addLayout(names, 1);
    list->addWidget(profile);

    m_callsTile = new LinkRow(QStringLiteral("phone"), QStringLiteral("Apeluri Arena"), {});
    m_callsTile->setObjectName(QStringLiteral("settings_calls"));
    connect(m_callsTile, &QAbstractButton::clicked, this, [this] { openCalls(); });
    list->addWidget(linkSection(QStringLiteral("Arena"), {m_callsTile}));

    auto *profilePage = new LinkRow(
        QStringLiteral("person"), QStringLiteral("Profilul meu pe ") + m_services.platformHost, {});
    profilePage->setObjectName(QStringLiteral("settings_profile"));
    profilePage->setTrailingIcon(QStringLiteral("open_in_new"));
    // The row stands there even without a callback, so the handler checks at the click; calling an
    // empty std::function would throw.
    connect(profilePage, &QAbstractButton::clicked, this, [this] {
        if (m_request.onProfile)
            m_request.onProfile();
    });
    auto *logout = new LinkRow(QStringLiteral("logout"), QStringLiteral("Ieși din cont"), {});
    logout->setObjectName(QStringLiteral("settings_logout"));
    logout->setTitleStyle(Brand::red, 800);
    logout->setTrailingIcon({});
    connect(logout, &QAbstractButton::clicked, this, [this] {
        if (m_request.onLogout)
            m_request.onLogout();
    });
    list->addWidget(linkSection(QStringLiteral("Cont"), {profilePage, logout}));

    m_updateTile = new LinkRow(QStringLiteral("update"), QStringLiteral("Caută actualizări"),
                               QStringLiteral("Velmora"));
    m_updateTile->setObjectName(QStringLiteral("settings_update"));
    connect(m_updateTile, &QAbstractButton::clicked, this, [this] { checkUpdate(); });
    QList<QWidget *> appTiles{m_updateTile};
    // Without the callback the row is not made at all, which is why its handler can call
    // openDiagnostics unchecked. The quit row below follows the same rule.
    if (m_services.openDiagnostics) {
        auto *about =
            new LinkRow(QStringLiteral("info_outline"), QStringLiteral("Despre și diagnostic"),
                        QStringLiteral("Versiunea, starea, raportul pentru sprijin"));
        about->setObjectName(QStringLiteral("settings_diagnostics"));
        connect(about, &QAbstractButton::clicked, this, [this] { m_services.openDiagnostics(); });
        appTiles.append(about);
    }
    if (m_services.quit) {
        auto *quit = new LinkRow(QStringLiteral("power_settings_new"), QStringLiteral("Ieșire"),
                                 QStringLiteral("Închide Velmora (Ctrl+Q)"));
        quit->setObjectName(QStringLiteral("settings_quit"));
        quit->setTrailingIcon({});
        connect(quit, &QAbstractButton::clicked, this, [this] { m_services.quit(); });
        appTiles.append(quit);
    }
    list->addWidget(linkSection(QStringLiteral("Aplicația"), appTiles));
    list->addStretch();
    // The content was made without a parent; from here the scroll area owns it.
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);

    // Must come after the tiles are made: showCalls() writes the default line first, and load()
    // runs at once up to its first wait. With no needsSetup, loadCalls() even finishes inside this
    // constructor.
    showCalls();
    load();
}

// Starts loadCalls() without awaiting it, so a slow setup check does not hold back the version. A
// missing AppVersion, a throwing version() or an empty version leaves the update row's plain
// "Velmora"; a version "1.2.0" makes it "Velmora 1.2.0".
QCoro::Task<> SettingsScreen::load()
{
    loadCalls();
    if (!m_services.appVersion)
        co_return;
    try {
        m_version = m_services.appVersion->version();
    } catch (...) {
        co_return;
    }
    if (!m_version.isEmpty())
        m_updateTile->setSubtitle(QStringLiteral("Velmora ") + m_version);
}

// Reads the quiet hours before the wait and asks needsSetup afterwards; without that callback the
// device counts as set up. The summary is stored first because showCalls() reads it from the
// member.
QCoro::Task<> SettingsScreen::loadCalls()
{
    const QPointer<SettingsScreen> self(this);
    const QuietHours quiet = QuietHours::read(m_services.preferences);
    bool setup = false;
    if (m_services.needsSetup)
        setup = co_await m_services.needsSetup();
    if (!self)
        co_return;
    m_callsSummary = velmora::callsSummary(quiet, setup);
    showCalls();
}

// Waits until the call settings are closed and then reads everything again, since the hours or the
// setup may have changed there.
QCoro::Task<> SettingsScreen::openCalls()
{
    if (!m_services.openCallSettings)
        co_return;
    const QPointer<SettingsScreen> self(this);
    co_await m_services.openCallSettings();
    if (self)
        co_await loadCalls();
}

// An empty summary, as before the first loadCalls() has finished, gives the general description
// instead of a blank line.
void SettingsScreen::showCalls()
{
    m_callsTile->setSubtitle(m_callsSummary.isEmpty()
                                 ? QStringLiteral("Ore de liniște, ecran de apel")
                                 : m_callsSummary);
}

// One check at a time: m_checkingUpdate turns away further clicks until the answer is in. The flag
// and the row's busy state are set before the wait and cleared together after it.
QCoro::Task<> SettingsScreen::checkUpdate()
{
    if (m_checkingUpdate || !m_services.checkForUpdate)
        co_return;
    const QPointer<SettingsScreen> self(this);
    m_checkingUpdate = true;
    m_updateTile->setBusy(true);
    const ZelkUpdateInfo info = co_await m_services.checkForUpdate();
    if (!self)
        co_return;
    m_checkingUpdate = false;
    m_updateTile->setBusy(false);
    if (info.available && m_services.showUpdateDialog) {
        // Nothing of the screen is used after this wait, so it needs no further check of `self`.
        co_await m_services.showUpdateDialog(this, info);
        co_return;
    }
    if (ScreenStack *stack = ScreenStack::of(this))
        stack->showMessage(info.failed ? kCheckFailed : kUpToDate, kMessageDuration);
}

} // namespace velmora
