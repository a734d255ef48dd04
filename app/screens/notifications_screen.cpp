/*
 * Shows the notifications as a list of cards, with a button that marks them all as read, and opens
 * what a tapped card is about. load() fetches the list into m_state; fillList() builds cards from
 * that state and redraw() picks the loading, error or list page, so both follow a change of state.
 * A tap goes through open(), which updates the state and the unread count at once and then leads
 * to a web page or to a sheet with the text. The callback given as onUnread hears of the count
 * after each answer and each entry newly read.
 */
#include "notifications_screen.h"

#include "core/api_answer.h"
#include "core/api_client.h"
#include "elements/empty_state.h"
#include "elements/formatters.h"
#include "elements/glass_card.h"
#include "elements/live_dot.h"
#include "elements/load_pages.h"
#include "kit/bottom_sheet.h"
#include "kit/buttons.h"
#include "kit/icon_view.h"
#include "kit/page_column.h"
#include "kit/refresh_list.h"
#include "kit/screen_stack.h"
#include "kit/text_block.h"
#include "theme/brand.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The category's icon on a rounded square: red while the thing announced is live.
class IconBadge : public QWidget
{
public:
    IconBadge(const QString &icon, bool live)
        : m_fill(Brand::at(live ? Brand::red : Brand::royal, 0.5))
    {
        setObjectName(QStringLiteral("notification_icon"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(9, 9, 9, 9);
        auto *view = new IconView(icon, 20, Brand::white, this);
        view->setObjectName(QStringLiteral("notification_icon_glyph"));
        layout->addWidget(view);
        // The glyph is 20 pixels wide with 9 on either side, which makes a square of 38. These
        // numbers must match the margins and the icon size above.
        setFixedSize(20 + 2 * 9, 20 + 2 * 9);
    }

    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(rect(), 12, 12);
    }

private:
    QColor m_fill;
};

// An unread entry: a gold bar down its leading edge, where the eye starts each row, standing
// clear of the rounded corners.
class UnreadCard : public GlassCard
{
public:
    using GlassCard::GlassCard;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The card paints itself first, so that the bar lies on top of its fill.
        GlassCard::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::gold);
        // Kept 16 away from the top and the bottom: on a card 80 high the bar runs from 16 to 64.
        // A radius of 2, half the bar's width, rounds its ends.
        painter.drawRoundedRect(QRectF(5, 16, 4, height() - 32), 2, 2);
    }
};

// Room after a title for the live dot, which is laid over it: the dot's glow is taller than one
// line of text and would push the lines below down.
class DotAnchor : public QWidget
{
public:
    // The dot is a child of overlayParent, not of this widget, which only reserves the width: a
    // gap of 6 and 11 for the dot. At a height of 1 it cannot make the title's line taller.
    DotAnchor(QWidget *overlayParent)
        : m_dot(new LiveDot(overlayParent))
    {
        setFixedSize(6 + 11, 1);
        m_dot->raise();
    }

protected:
    // No layout manages the dot, so it has to be moved along whenever the title's line places the
    // anchor anew.
    void moveEvent(QMoveEvent *) override { place(); }
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        // mapTo() requires an ancestor, so overlayParent must contain this anchor; buildCard()
        // passes the card's content, which holds both. The centre lies at x = 6 + 5 = 11, as 11 /
        // 2 is an integer division.
        const QPoint centre = mapTo(m_dot->parentWidget(), QPoint(6 + 11 / 2, 0));
        m_dot->move(centre - QPoint(m_dot->width() / 2, m_dot->height() / 2));
    }

    LiveDot *m_dot;
};

} // namespace

NotificationsScreen::NotificationsScreen(Services services, std::function<void(int)> onUnread,
                                         QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_onUnread(std::move(onUnread))
{
    setObjectName(QStringLiteral("NotificationsScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    // With a fallback set here, the clock can be called later without a test.
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget(this);
    auto *titleRow = new QHBoxLayout(header);
    titleRow->setContentsMargins(18, 14, 10, 6);
    titleRow->addWidget(textBlock(QStringLiteral("Notificări"), 24, 900, Brand::white, 1), 1,
                        Qt::AlignVCenter);
    m_markAll = textButton(QStringLiteral("Marchează citite"), this, u"done_all");
    m_markAll->setObjectName(QStringLiteral("notifications_mark_all"));
    m_markAll->hide();
    // The same request as a refresh, with parameters for marking all, so the answer also brings
    // the list up to date.
    connect(m_markAll, &QPushButton::clicked, this, [this] { load(true); });
    titleRow->addWidget(m_markAll, 0, Qt::AlignVCenter);
    // Above the list's column, not across the window.
    layout->addWidget(new PageColumn(header));

    m_pages = new LoadPages(QStringLiteral("notifications"), this);
    layout->addWidget(m_pages, 1);
    m_list = new RefreshList(m_pages);
    m_list->setObjectName(QStringLiteral("notifications_list"));
    m_list->contentLayout()->setContentsMargins(14, 6, 14, 24);
    m_list->contentLayout()->setSpacing(8);
    m_list->setOnRefresh([this] { return load(); });
    m_pages->addContent(m_list);

    // Puts up the page for the initial state, so there is something to see until the answer comes
    // and load() redraws.
    redraw();
    load();
}

// Serves the first load, the refresh, the retry and the marking alike. The page on view is left as
// it is until the answer has arrived, so a refresh does not blank the list.
QCoro::Task<> NotificationsScreen::load(bool markAll, std::optional<qint64> readId)
{
    QPointer<NotificationsScreen> alive(this);
    const QString route = QStringLiteral("notifications/list");
    const ApiClient::Params params = NotificationsState::loadParams(markAll, readId);
    const ApiAnswer answer = co_await m_services.api.get(route, params);
    if (!alive)
        co_return;
    m_state.apply(answer, markAll);
    // After a failure the cards are not rebuilt: m_list keeps those it had while the error page is
    // shown.
    if (!m_state.message())
        fillList();
    redraw();
    // Reported after a failure too, with the count the state then holds.
    if (m_onUnread)
        m_onUnread(static_cast<int>(m_state.unreadCount()));
}

// Loading comes before an error, and an error before the list. The button depends on the unread
// count alone, not on the page chosen.
void NotificationsScreen::redraw()
{
    m_markAll->setVisible(m_state.unreadCount() > 0);
    if (m_state.isLoading())
        m_pages->showLoading();
    else if (const std::optional<QString> &message = m_state.message())
        m_pages->showError(
            *message, [this] { load(); }, m_state.offline());
    else
        m_pages->showContent(m_list);
}

void NotificationsScreen::fillList()
{
    m_list->replaceItems([this](QVBoxLayout *layout) {
        if (m_state.notifications().isEmpty()) {
            auto *empty = new EmptyState(
                QStringLiteral("notifications_none"), QStringLiteral("Nicio notificare"),
                QStringLiteral("Aici apar invitațiile în Arena, rezultatele "
                               "contestațiilor și noutățile echipei."));
            empty->setObjectName(QStringLiteral("notifications_empty"));
            empty->setMaximumWidth(EmptyState::kMaxWidth);
            layout->addWidget(empty, 0, Qt::AlignHCenter);
        }
        // Adds nothing when there are no notifications, which leaves the empty state by itself.
        for (const Notification &notification : m_state.notifications())
            layout->addWidget(buildCard(notification));
        // Takes the height left over, so that a short list stays at the top.
        layout->addStretch();
    });
}

QWidget *NotificationsScreen::buildCard(const Notification &notification)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(
        new IconBadge(NotificationsState::iconFor(notification.category), notification.live), 0,
        Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(0);
    auto *title = textBlock(notification.title, 15, notification.isRead ? 600 : 800, Brand::white);
    title->setObjectName(QStringLiteral("notification_title"));
    // A live entry's title gets no stretch, so that the dot stands right behind it and the stretch
    // after the dot takes the rest. Otherwise the title has the whole line.
    titleLine->addWidget(title, notification.live ? 0 : 1);
    if (notification.live) {
        titleLine->addWidget(new DotAnchor(content), 0, Qt::AlignVCenter);
        titleLine->addStretch(1);
    }
    column->addLayout(titleLine);
    column->addSpacing(3);
    column->addWidget(textBlock(notification.body, 13, 400, Brand::lavender, 2, 1.3));
    column->addSpacing(4);
    // Worked out once, when the card is built; the age shown moves on only when the list is filled
    // again.
    column->addWidget(textBlock(agoRo(notification.createdAt, m_services.now()), 12, 400,
                                Brand::at(Brand::white, 0.45), 1));
    row->addLayout(column, 1);

    // The card's callback may be run when the screen has gone; the tap is then ignored.
    QPointer<NotificationsScreen> self(this);
    const auto tap = [self, notification] {
        if (self)
            self->open(notification);
    };
    const QMargins inset(14, 14, 14, 14);
    GlassCard *card = nullptr;
    if (notification.isRead) {
        card = new GlassCard(content, inset, tap, notification.title);
    } else {
        // Gold held across the whole row: on a wide window a wash that fades out reads as the
        // same panel as a read entry.
        const QLinearGradient fill =
            GlassCard::gradient(QPointF(0, 0.5), Brand::at(Brand::gold, 0.24), QPointF(1, 0.5),
                                Brand::at(Brand::gold, 0.14));
        card = new UnreadCard(content, inset, tap,
                              QStringLiteral("Necitită. ") + notification.title, fill);
    }
    card->setObjectName(QStringLiteral("notification"));
    return card;
}

// Brings the cards, the button and the count up to date before the server is told, so the user
// does not wait for the network. An entry for which markRead() reports no change skips all that
// and is just opened.
void NotificationsScreen::open(const Notification &notification)
{
    if (m_state.markRead(notification)) {
        fillList();
        redraw();
        if (m_onUnread)
            m_onUnread(static_cast<int>(m_state.unreadCount()));
        // Fire and forget: until the next load, the entry is read here only.
        const QString route = QStringLiteral("notifications/list");
        m_services.api.get(route, NotificationsState::markOneParams(notification.id));
    }
    // A key that gives no target is no error: the entry's own text is shown in a sheet instead.
    if (const std::optional<WebTarget> target = WebTarget::fromKey(notification.openTarget))
        openPage(*target, notification.openId);
    else
        showDetails(notification);
}

// Waits for the page's task to complete and then loads again, since what was done on that page may
// have changed the notifications.
QCoro::Task<> NotificationsScreen::openPage(WebTarget target, std::optional<qint64> id)
{
    QPointer<NotificationsScreen> alive(this);
    if (!m_services.openWeb)
        co_return;
    const QCoro::Task<> page = m_services.openWeb(target, id);
    co_await page;
    if (!alive)
        co_return;
    co_await load();
}

// Takes a copy, as the coroutine waits for the sheet while a new load may replace the list.
QCoro::Task<> NotificationsScreen::showDetails(Notification notification)
{
    ScreenStack *stack = ScreenStack::of(this);
    // Checked before the content is made, so that leaving early does not leave a widget without a
    // parent behind. A screen that is not visible puts up no sheet.
    if (!stack || !isVisible())
        co_return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("notification_sheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 32);
    column->setSpacing(0);
    auto *title = textBlock(notification.title, 19, 800, Brand::white);
    title->setObjectName(QStringLiteral("notification_sheet_title"));
    column->addWidget(title);
    column->addSpacing(10);
    auto *body = textBlock(notification.body, 14, 400, Brand::white, 0, 1.45);
    body->setObjectName(QStringLiteral("notification_sheet_body"));
    column->addWidget(body);
    column->addSpacing(10);
    column->addWidget(
        textBlock(agoRo(notification.createdAt, m_services.now()), 13, 400, Brand::lavender));
    co_await showBottomSheet(*stack, content);
}

} // namespace velmora
