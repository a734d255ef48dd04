/*
 * Fetches the dashboard and shows one of three pages: loading, an error below the usual header, or
 * a list made for the user's profile. Control runs through load, which is called at construction,
 * on refresh, on retry and after a platform or team page closes; it stores the answer in m_data,
 * rebuilds the list and has redraw choose the page. Until an answer arrives, the header falls back
 * to the stored user. The screen may be deleted while a coroutine waits, so each one holds a
 * QPointer and tests it before touching members again.
 */
#include "home_screen.h"

#include "core/accounts.h"
#include "core/api_answer.h"
#include "core/api_client.h"
#include "core/journey_log.h"
#include "core/role_helper.h"
#include "elements/glass_card.h"
#include "elements/live_dot.h"
#include "elements/load_pages.h"
#include "elements/user_avatar.h"
#include "home/child_body.h"
#include "home/parent_body.h"
#include "home/staff_body.h"
#include "kit/buttons.h"
#include "kit/icon_button.h"
#include "kit/page_column.h"
#include "kit/paint_trace.h"
#include "kit/refresh_list.h"
#include "kit/text_block.h"
#include "theme/brand.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// Side margin of both the list and the error page's header, so the header keeps its inset when the
// page changes.
constexpr int kSide = 18;

// The avatar as a button: a tap opens the settings page.
class AvatarButton : public QAbstractButton
{
public:
    AvatarButton(const QString &name, const QString &avatarUrl, QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("home_avatar"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Setări"));
        auto *avatar =
            new UserAvatar(name, avatarUrl, 24, Brand::gold, Brand::night, std::nullopt, this);
        // Lets clicks fall through to the button; otherwise the avatar, which covers all of it,
        // would be the widget that receives them.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(avatar);
        // The button takes its size from the avatar, so the 24 passed above is the one place to
        // change it.
        setFixedSize(avatar->sizeHint());
    }

protected:
    // QAbstractButton leaves painting to its subclasses. The picture is a child that paints
    // itself, so only the focus ring is left to draw.
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Brand::goldLight, 2));
        // A pen 2 wide reaches 1 to each side of its path, so an inset of 1 keeps the ring within
        // the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

HomeScreen::HomeScreen(Services services, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("HomeScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    // buildHeader and bodyActions call now without a check, so it has to be set before the first
    // redraw.
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };

    m_pages = new LoadPages(QStringLiteral("home"), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    m_list = new RefreshList(m_pages);
    m_list->setObjectName(QStringLiteral("home_list"));
    m_list->contentLayout()->setContentsMargins(kSide, 8, kSide, 28);
    m_list->contentLayout()->setSpacing(0);
    // The task is returned rather than dropped, so the list can tell when the refresh has ended.
    m_list->setOnRefresh([this] { return load(); });
    m_pages->addContent(m_list);

    redraw();
    // Both coroutines run side by side from here and may finish in either order; readStoredUser
    // and shownUser allow for that.
    readStoredUser();
    load();
}

QCoro::Task<> HomeScreen::readStoredUser()
{
    if (!m_services.storedUser)
        co_return;
    QPointer<HomeScreen> alive(this);
    const SessionUser stored = co_await m_services.storedUser();
    // Past this wait the screen may be gone, and writing m_storedUser would then touch freed
    // memory.
    if (!alive)
        co_return;
    const AppProfile profile = RoleHelper::profileFor(stored.role);
    // Every profile other than parent and staff becomes pathfinder. The strings are the ones
    // fillList compares with.
    const QString profileName = profile == AppProfile::parent  ? QStringLiteral("parent")
                                : profile == AppProfile::staff ? QStringLiteral("staff")
                                                               : QStringLiteral("pathfinder");
    // Building the same type that the dashboard holds lets the header treat both sources alike.
    // The first name is the text before the first space: "Ana Maria Pop" gives "Ana", and a name
    // without a space is used whole.
    m_storedUser =
        DashboardUser::fromJson({{QStringLiteral("name"), stored.name},
                                 {QStringLiteral("first_name"), stored.name.section(u' ', 0, 0)},
                                 {QStringLiteral("role"), stored.role},
                                 {QStringLiteral("profile"), profileName},
                                 {QStringLiteral("email"), stored.email.value_or(QString())}});
    // Only the error page shows the stored user. During loading there is no header yet, and a
    // later redraw picks the user up; once m_data is set, its user wins.
    if (!m_data && !m_loading)
        redraw();
}

// Returns a copy, so the caller's user stays valid when m_data is replaced. With neither source it
// is a default user, and the header must cope with its empty fields.
DashboardUser HomeScreen::shownUser() const
{
    if (m_data)
        return m_data->user;
    return m_storedUser.value_or(DashboardUser{});
}

QCoro::Task<> HomeScreen::load()
{
    QPointer<HomeScreen> alive(this);
    // A refresh of a page that already shows a dashboard keeps showing it.
    if (!m_data) {
        m_loading = true;
        redraw();
    }
    const QString route = QStringLiteral("me/home");
    // The route and the parameters are named locals, so they live in the coroutine frame until the
    // answer is in.
    const ApiClient::Params none;
    const ApiAnswer answer = co_await m_services.api.get(route, none);
    if (!alive)
        co_return;
    qCDebug(journeyLog) << "home answer";
    // Cleared for success and failure alike; left set, redraw would stay on the loading page and
    // openSettings would refuse to open.
    m_loading = false;
    if (const std::optional<QJsonObject> record = answer.record()) {
        m_data = Dashboard::fromJson(*record);
        m_message.reset();
        if (m_actions.onUnread)
            m_actions.onUnread(static_cast<int>(m_data->unreadNotifications));
        m_services.accounts.setAvatar(m_data->user.avatarUrl);
        // Needs m_data, so it comes after the assignment, and it runs before redraw so that the
        // list is already filled when it is shown.
        fillList();
    } else if (!answer.authLost()) {
        // Without "auth" the user is already on the way to the login screen.
        m_message = answer.messageOr(QStringLiteral("Nu s-au putut încărca datele."));
        m_offline = answer.isOffline();
    }
    // After a failed refresh m_data still holds the previous dashboard, so this shows the old list
    // and not the new message; the message appears only when nothing has loaded yet.
    redraw();
}

// Derives the page from m_loading, m_data, m_message and m_offline, so callers update those first.
// Loading is tested before the rest, and load sets it only while there is no dashboard.
void HomeScreen::redraw()
{
    if (m_loading)
        m_pages->showLoading();
    else if (!m_data) {
        // The header stays, and with it the way to the settings and the sign-out.
        auto *header = new QWidget;
        auto *margins = new QVBoxLayout(header);
        margins->setContentsMargins(kSide, 8, kSide, 0);
        // The unread count comes with the dashboard, so there is none to show here yet.
        margins->addWidget(buildHeader(shownUser(), 0));
        m_pages->setErrorHeader(new PageColumn(header));
        m_pages->showError(
            m_message.value_or(QString()), [this] { load(); }, m_offline);
    } else
        m_pages->showContent(m_list);
}

// Requires m_data. The order is header, live rooms, then the body for the profile; an unknown
// profile gets the first two and no body.
void HomeScreen::fillList()
{
    const Dashboard &data = *m_data;
    QList<QWidget *> items{buildHeader(data.user, data.unreadNotifications)};
    for (const LiveRoom &room : data.arenaLive)
        items << homeSpacer(14) << buildLiveCard(room);
    const QString &profile = data.user.profile;
    if (profile == QLatin1String("pathfinder"))
        items << pathfinderBody(data, bodyActions());
    else if (profile == QLatin1String("staff"))
        items << staffBody(data, bodyActions());
    else if (profile == QLatin1String("parent"))
        items << parentBody(data, bodyActions());
    // items is captured by reference, so the callback is only valid during this call. Adding the
    // widgets to the layout gives them their parent, and the final stretch keeps a short list at
    // the top.
    m_list->replaceItems([&items](QVBoxLayout *layout) {
        for (QWidget *item : std::as_const(items))
            layout->addWidget(item);
        layout->addStretch();
    });
    traceNextPaint(m_list->content(), "home painted");
}

// The callbacks test a QPointer instead of relying on this, since a body's widgets may still call
// them once the screen is gone. They drop the returned task, so the reload after closing happens
// inside web and team.
HomeActions HomeScreen::bodyActions()
{
    QPointer<HomeScreen> self(this);
    HomeActions actions;
    actions.web = [self](WebTarget target, std::optional<qint64> id, std::optional<QString> title) {
        if (self)
            self->web(target, id, std::move(title));
    };
    actions.openTeam = [self](qint64 teamId, QString teamName) {
        if (self)
            self->team(teamId, std::move(teamName));
    };
    actions.platformHost = m_services.platformHost;
    // Read once per body, so all its cards measure time from the same moment.
    actions.now = m_services.now();
    return actions;
}

QString HomeScreen::bellTooltip(int unread)
{
    if (unread < 1)
        return QStringLiteral("Notificări");
    return QString::number(unread) + QStringLiteral(" notificări necitite");
}

QWidget *HomeScreen::buildHeader(const DashboardUser &user, qint64 unreadNotifications)
{
    // Clamped before the cast, so a huge count cannot overflow int: 12000 shows as 9999 and -1 as
    // 0, in both the badge and the tooltip.
    const int unread = static_cast<int>(std::clamp<qint64>(unreadNotifications, 0, 9999));

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("home_header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto *avatar = new AvatarButton(user.name, user.avatarUrl.value_or(QString()), header);
    connect(avatar, &QAbstractButton::clicked, this, &HomeScreen::openSettings);
    row->addWidget(avatar);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    const QString name = user.displayName();
    // The comma belongs to the name: with the name Ana the greeting ends in ", Ana!", without a
    // name just in "!".
    const QString hello = greetingFor(m_services.now().time()) +
                          (name.isEmpty() ? QString() : QStringLiteral(", ") + name) + u'!';
    // Two lines rather than a name cut short on a narrow window.
    auto *greetingLine = textBlock(hello, 21, 900, Brand::white, 2);
    greetingLine->setObjectName(QStringLiteral("home_greeting"));
    auto *roleLine = textBlock(user.roleLabel(), 14, 600, Brand::goldLight, 1);
    roleLine->setObjectName(QStringLiteral("home_role"));
    column->addWidget(greetingLine);
    column->addWidget(roleLine);
    row->addLayout(column, 1);

    auto *bell = new IconButton(QStringLiteral("notifications"), bellTooltip(unread), header, 28);
    bell->setObjectName(QStringLiteral("home_notifications"));
    bell->setBadgeColor(Brand::red);
    bell->setBadgeCount(unread);
    connect(bell, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onOpenNotifications)
            m_actions.onOpenNotifications();
    });
    row->addWidget(bell);

    auto *settings =
        new IconButton(QStringLiteral("settings"), QStringLiteral("Setări"), header, 26);
    settings->setObjectName(QStringLiteral("home_settings"));
    connect(settings, &QAbstractButton::clicked, this, &HomeScreen::openSettings);
    row->addWidget(settings);
    return header;
}

QWidget *HomeScreen::buildLiveCard(const LiveRoom &room)
{
    // The room belongs to m_data, which the next load replaces, so the callback below keeps copies
    // of the id and label.
    const qint64 id = room.id;
    const QString label = room.label;
    // Only the parts that are present are collected, so join puts no stray dot; with neither team
    // nor creator, the count stands alone.
    QStringList details;
    if (room.teamName)
        details.append(*room.teamName);
    if (room.createdBy)
        details.append(QStringLiteral("de ") + *room.createdBy);
    details.append(numberText(room.online) + QStringLiteral(" conectați"));

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new LiveDot(content), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(
        textBlock(label + QStringLiteral(" — ești așteptat!"), 16, 800, Brand::white, 2));
    column->addWidget(textBlock(details.join(QStringLiteral(" · ")), 13, 400, Brand::ice, 2));
    row->addLayout(column, 1);
    auto *enter = filledButton(QStringLiteral("Intră"), content);
    enter->setObjectName(QStringLiteral("home_live_enter"));
    row->addWidget(enter, 0, Qt::AlignVCenter);

    QPointer<HomeScreen> self(this);
    // Shared by the button and the card around it, so a tap on either opens the same room under
    // the same title.
    const auto open = [self, id, label] {
        if (self)
            self->web(WebTarget::arenaRoom, id, label);
    };
    connect(enter, &QPushButton::clicked, this, open);
    auto *card = new GlassCard(content, QMargins(18, 18, 18, 18), open,
                               QStringLiteral("Intră în Arena: ") + label,
                               GlassCard::gradient(QPointF(0, 0.5), Brand::at(Brand::red, 0.45),
                                                   QPointF(1, 0.5), Brand::at(Brand::royal, 0.5)));
    card->setObjectName(QStringLiteral("home_live_room"));
    return card;
}

// Reached from both the avatar and the settings button. The profile callback goes through web, so
// the dashboard reloads after that page closes and an edited name or picture can show up; sign-out
// is passed on as it was received.
void HomeScreen::openSettings()
{
    if (!m_services.openSettings || m_loading)
        return;
    QPointer<HomeScreen> self(this);
    const DashboardUser user = shownUser();
    m_services.openSettings(HomeSettingsRequest{user.raw, user.roleLabel(),
                                                [self] {
                                                    if (self)
                                                        self->web(WebTarget::profile);
                                                },
                                                m_actions.onLogout});
}

// teamName is taken by value so that it lives in the coroutine frame; a reference could dangle
// once the caller's callback returns. Without an openTeam service nothing opens and nothing
// reloads.
QCoro::Task<> HomeScreen::team(qint64 teamId, QString teamName)
{
    QPointer<HomeScreen> alive(this);
    if (!m_services.openTeam)
        co_return;
    const QCoro::Task<> page = m_services.openTeam(teamId, std::move(teamName));
    co_await page;
    if (!alive)
        co_return;
    co_await load();
}

QCoro::Task<> HomeScreen::web(WebTarget target, std::optional<qint64> id,
                              std::optional<QString> title)
{
    QPointer<HomeScreen> alive(this);
    if (!m_services.openWeb)
        co_return;
    // Called apart from the wait: the call's argument copies must not live across it.
    const QCoro::Task<> page = m_services.openWeb(target, id, title);
    // Resumes when the task for the page is done; the load after it picks up what the user changed
    // there, while the old dashboard stays in view.
    co_await page;
    if (!alive)
        co_return;
    co_await load();
}

} // namespace velmora
