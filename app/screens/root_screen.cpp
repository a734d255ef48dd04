/*
 * Holds the main tabs, their navigation bar and the actions that cross between them. The user's
 * profile decides which tabs exist, and it arrives asynchronously: until readProfile() sets it,
 * the bar is hidden and rebuild() does nothing. From then on tabs(), the stacked body and the bar
 * share one set of indexes, which has to stay aligned. select() records the chosen tab and
 * rebuild() brings the widgets in line, building a page on its first visit. Code that resumes
 * after a wait or is called from a page holds a QPointer, as the screen may be gone by then.
 */
#include "root_screen.h"

#include "core/api_client.h"
#include "core/session.h"
#include "elements/brand_stage.h"
#include "kit/dialog.h"
#include "kit/navigation_bar.h"
#include "placeholder_screen.h"

#include <QAbstractButton>
#include <QJsonValue>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// One base name yields both icons: "home" becomes "home_outlined" and "home_rounded". The switch
// has no default, so a compiler can warn about a tab added to the enum but not here; notifications
// leaves by break so that every path returns.
NavigationDestination destinationOf(RootTab tab)
{
    const auto make = [](const char *icon, const QString &label) {
        const QString name = QString::fromLatin1(icon);
        return NavigationDestination{name + QStringLiteral("_outlined"),
                                     name + QStringLiteral("_rounded"), label};
    };
    switch (tab) {
    case RootTab::home:
        return make("home", QStringLiteral("Acasă"));
    case RootTab::quiz:
        return make("bolt", QStringLiteral("Quiz"));
    case RootTab::team:
        return make("groups", QStringLiteral("Echipa"));
    case RootTab::arena:
        return make("sports_kabaddi", QStringLiteral("Arena"));
    case RootTab::notifications:
        break;
    }
    return make("notifications", QStringLiteral("Notificări"));
}

// Keys for the buttons' object names, such as "tab_home". They are separate from the translated
// labels, so a label can change without changing them.
QString keyOf(RootTab tab)
{
    switch (tab) {
    case RootTab::home:
        return QStringLiteral("home");
    case RootTab::quiz:
        return QStringLiteral("quiz");
    case RootTab::team:
        return QStringLiteral("team");
    case RootTab::arena:
        return QStringLiteral("arena");
    case RootTab::notifications:
        break;
    }
    return QStringLiteral("notifications");
}

} // namespace

RootScreen::RootScreen(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("RootScreen"));
    // The fallback timer is bound to the context object, so a callback still pending when that
    // object is destroyed does not run.
    if (!m_services.schedule) {
        m_services.schedule = [](std::chrono::milliseconds delay, QObject *context,
                                 std::function<void()> run) {
            QTimer::singleShot(delay, context, std::move(run));
        };
    }
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_body = new QStackedWidget(this);
    m_layout->addWidget(m_body, 1);
    m_bar = new NavigationBar(this);
    m_bar->hide();
    m_layout->addWidget(m_bar);
    connect(m_bar, &NavigationBar::destinationSelected, this, &RootScreen::select);

    // Keys for the sections, wherever the keyboard is in the shell (a web tab included).
    for (int number = 1; number <= 5; ++number) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + number)), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Ctrl+1 selects index 0. Before the profile is known tabs() returns a fallback list while
        // the body is still empty, hence the check; a number beyond the user's last tab is ignored
        // by select().
        connect(shortcut, &QShortcut::activated, this, [this, number] {
            if (m_profile)
                select(number - 1);
        });
    }
    auto *settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    settings->setContext(Qt::WidgetWithChildrenShortcut);
    connect(settings, &QShortcut::activated, this, &RootScreen::openSettings);

    // The intro may have finished before this screen exists, in which case the signal would not
    // come again; so the value is checked first and the connection made only if it is still false.
    IntroDone &intro = m_services.introDone ? *m_services.introDone : BrandStage::introDone();
    if (intro.value())
        scheduleUpdateCheck();
    else
        connect(&intro, &IntroDone::becameTrue, this, &RootScreen::scheduleUpdateCheck,
                Qt::SingleShotConnection);

    // Not awaited: the coroutine runs until its first suspension and finishes later from the event
    // loop. The layout and bar it uses must therefore exist before this call.
    readProfile();
}

// Falls back to the pathfinder list while the profile is unknown, so callers that need the real
// tabs must check m_profile first.
QList<RootTab> RootScreen::tabs() const
{
    return RoleHelper::tabsFor(m_profile.value_or(AppProfile::pathfinder));
}

RootTab RootScreen::currentTab() const
{
    return tabs().value(m_current, RootTab::home);
}

// Gives -1 when this profile has no such tab; callers test for it before using the index.
int RootScreen::indexOf(RootTab tab) const
{
    return static_cast<int>(tabs().indexOf(tab));
}

QCoro::Task<> RootScreen::readProfile()
{
    QPointer<RootScreen> alive(this);
    const SessionUser user = co_await m_services.session.user();
    if (!alive)
        co_return;
    // Must be set before the loop below, since tabs() depends on it.
    m_profile = RoleHelper::profileFor(user.role);
    QList<NavigationDestination> destinations;
    for (RootTab tab : tabs()) {
        destinations.append(destinationOf(tab));
        // An empty widget holds each tab's place, so stack indexes equal tab indexes before any
        // page is built.
        m_body->addWidget(new QWidget(m_body));
    }
    m_bar->setDestinations(destinations);
    for (int index = 0; index < m_bar->count(); ++index)
        m_bar->button(index)->setObjectName(QStringLiteral("tab_") + keyOf(tabs().at(index)));
    m_bar->show();
    placeBar();
    rebuild();
}

void RootScreen::resizeEvent(QResizeEvent *event)
{
    placeBar();
    QWidget::resizeEvent(event);
}

void RootScreen::placeBar()
{
    const bool rail = width() >= kRailFrom;
    // The bar comes after the body in the layout: bottom as a bar, left as a rail.
    m_layout->setDirection(rail ? QBoxLayout::RightToLeft : QBoxLayout::TopToBottom);
    m_bar->setRail(rail);
}

// The order matters: selecting home may build its page, and building a page is what fills
// m_openSettings. When home is already shown, select() is skipped, so opening the settings does
// not also reload the page.
void RootScreen::openSettings()
{
    if (!m_profile)
        return;
    const int home = indexOf(RootTab::home);
    if (home >= 0 && currentTab() != RootTab::home)
        select(home);
    if (m_openSettings)
        m_openSettings();
}

// Brings the body, bar, title and badge in line with m_current, m_visited and m_unread. It can be
// called repeatedly, since pages already in m_pages are not built again.
void RootScreen::rebuild()
{
    if (!m_profile)
        return;
    const QList<RootTab> list = tabs();
    m_current = std::clamp(m_current, 0, static_cast<int>(list.size()) - 1);
    bool builtPage = false;
    for (int index = 0; index < list.size(); ++index) {
        const RootTab tab = list.at(index);
        // A tab's page is built when first chosen and then kept, hidden, with its state.
        if (m_visited.contains(tab) && !m_pages.contains(tab)) {
            builtPage = true;
            QWidget *built = buildPage(tab);
            QWidget *empty = m_body->widget(index);
            // Inserting at index 2 pushes the empty widget to 3, and removing it brings the later
            // tabs back to their places. removeWidget() does not delete, so the empty widget is
            // deleted by hand.
            m_body->insertWidget(index, built);
            m_body->removeWidget(empty);
            delete empty;
            m_pages.insert(tab, built);
        }
    }
    m_body->setCurrentIndex(m_current);
    m_bar->setCurrentIndex(m_current);
    if (builtPage)
        keepTabsLastForTheKeyboard();
    // The window's title names the section shown.
    setWindowTitle(destinationOf(list.at(m_current)).label);
    const int notifications = indexOf(RootTab::notifications);
    if (notifications >= 0)
        m_bar->setBadge(notifications, m_unread);
}

void RootScreen::keepTabsLastForTheKeyboard()
{
    // The keyboard meets the page first, then the tabs. A page built after the bar follows it in
    // the focus chain, and a widget joins the chain's end when it joins a parent: the bar goes
    // out and back in, keeping the keyboard if it had it.
    QWidget *focused = m_bar->isAncestorOf(focusWidget()) ? focusWidget() : nullptr;
    // The position is read first because taking the bar out of its parent also takes it out of the
    // layout.
    const int at = m_layout->indexOf(m_bar);
    m_bar->setParent(nullptr);
    m_bar->setParent(this);
    m_layout->insertWidget(at, m_bar);
    // Changing the parent hides a widget, so the bar has to be shown again, and before the focus
    // is given back.
    m_bar->show();
    if (focused)
        focused->setFocus(Qt::OtherFocusReason);
}

// Quiz and arena become a frame around a web page; the other tabs come from makePage, with a
// placeholder if that is unset or returns no page. The actions given to pages do nothing once the
// shell has been destroyed.
QWidget *RootScreen::buildPage(RootTab tab)
{
    if (tab != RootTab::quiz && tab != RootTab::arena) {
        QPointer<RootScreen> self(this);
        RootPageActions actions{[self] {
                                    const int index =
                                        self ? self->indexOf(RootTab::notifications) : -1;
                                    if (index >= 0)
                                        self->select(index);
                                },
                                [self] {
                                    if (self)
                                        self->logout();
                                },
                                [self](int count) {
                                    if (self)
                                        self->setUnread(count);
                                }};
        RootPage made = m_services.makePage ? m_services.makePage(tab, actions) : RootPage{};
        // Kept for select(), which calls it when the tab is chosen again.
        if (made.reload)
            m_reloads.insert(tab, std::move(made.reload));
        if (made.openSettings)
            m_openSettings = std::move(made.openSettings);
        if (made.page)
            return made.page;
        if (tab == RootTab::home)
            return new PlaceholderScreen(QStringLiteral("HomeScreen"), QStringLiteral("Acasă"));
        if (tab == RootTab::team)
            return new PlaceholderScreen(QStringLiteral("TeamScreen"), QStringLiteral("Echipa"));
        return new PlaceholderScreen(QStringLiteral("NotificationsScreen"),
                                     QStringLiteral("Notificări"));
    }
    const WebTarget target = tab == RootTab::quiz ? WebTarget::quiz : WebTarget::arena;
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("web_tab"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("#web_tab { background: #070B33; }"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_services.makeWebTab) {
        // A platform page that tries to sign out only brings the user back home.
        QPointer<RootScreen> self(this);
        RootWebTab web = m_services.makeWebTab(target, [self] {
            if (self)
                self->select(0);
        });
        if (web.page)
            layout->addWidget(web.page);
        // Stored even when empty; backInTab() checks before calling it.
        m_webBack.insert(tab, std::move(web.goBackInPage));
    }
    return frame;
}

void RootScreen::select(int index)
{
    const QList<RootTab> list = tabs();
    if (index < 0 || index >= list.size())
        return;
    const RootTab tab = list.at(index);
    m_current = index;
    m_visited.insert(tab);
    // Has to be read before rebuild(), which adds the page to m_pages; afterwards a page just
    // built would look old and be loaded twice.
    const bool builtNow = !m_pages.contains(tab);
    rebuild();
    // A page loads itself when built; choosing its tab again brings it up to date.
    const bool reloads = tab == RootTab::home || tab == RootTab::notifications;
    if (reloads && !builtNow && m_reloads.contains(tab))
        m_reloads.value(tab)();
}

// A count that arrives before the profile is not lost: rebuild() returns early, but m_unread stays
// set and readProfile() ends with a rebuild that shows it.
void RootScreen::setUnread(int count)
{
    if (count == m_unread)
        return;
    m_unread = count;
    rebuild();
}

// Returns false on home, leaving the back action to the caller. Elsewhere it returns true at once,
// though a web page may still be working out whether it can go back.
bool RootScreen::handleBack()
{
    const RootTab tab = currentTab();
    if (tab == RootTab::home)
        return false;
    backInTab(tab);
    return true;
}

QCoro::Task<> RootScreen::backInTab(RootTab tab)
{
    QPointer<RootScreen> alive(this);
    // A local copy keeps the function alive across the wait, even if the screen and its map are
    // destroyed meanwhile. Tabs without an entry give an empty function and go straight to the
    // first tab.
    const std::function<QCoro::Task<bool>()> goBack = m_webBack.value(tab);
    if (goBack) {
        const bool wentBack = co_await goBack();
        if (!alive)
            co_return;
        if (wentBack)
            co_return;
    }
    select(0);
}

void RootScreen::scheduleUpdateCheck()
{
    m_services.schedule(kUpdateDelay, this, [this] {
        if (m_services.checkForUpdate)
            m_services.checkForUpdate(this);
    });
}

QCoro::Task<> RootScreen::logout()
{
    QPointer<RootScreen> alive(this);
    // The question is shown on the surrounding stack; without one, logout ends here and the user
    // stays signed in.
    ScreenStack *stack = ScreenStack::of(this);
    if (!stack)
        co_return;
    // The services outlive the screen; the sign-out finishes even if the screen goes first.
    const Services services = m_services;
    const QString title = QStringLiteral("Ieși din cont?");
    const QString text = QStringLiteral(
        "Pe acest calculator nu vei mai primi notificări pentru contul tău până intri din nou. "
        "Dacă ai cerut să fie ținut minte, contul rămâne pe ecranul de intrare — un clic și "
        "ești înapoi.");
    const QString stay = QStringLiteral("Rămân");
    const QString leave = QStringLiteral("Ieși");
    const QColor background(0x0D, 0x14, 0x60);
    const bool confirmed = co_await askYesNo(*stack, title, text, stay, leave, background);
    if (!confirmed)
        co_return;

    // The device id is read and sent before clear() wipes the local session.
    const QString deviceId = co_await services.session.deviceId();
    const QString route = QStringLiteral("auth/logout");
    const OrderedJson body{{QStringLiteral("device_id"), QJsonValue(deviceId)}};
    // Best effort: offline or refused, the local sign-out still happens.
    co_await services.api.post(route, body, false);
    const bool cleared = co_await services.session.clear();
    if (services.deleteCookies)
        services.deleteCookies();
    const QString notice =
        cleared ? QString()
                : QStringLiteral("Ai ieșit din cont, dar datele de intrare nu au putut fi șterse "
                                 "din portchei. Le ștergem la următoarea pornire.");
    // Of the steps after the question, only this one needs the screen to still exist. The login is
    // shown even if clearing failed, with a notice that says so; after success the notice is
    // empty.
    if (alive && services.showLogin)
        services.showLogin(notice);
}

} // namespace velmora
