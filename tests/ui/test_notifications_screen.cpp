#include "core/app_config.h"
#include "elements/empty_state.h"
#include "elements/glass_card.h"
#include "elements/live_dot.h"
#include "kit/icon_view.h"
#include "kit/refresh_list.h"
#include "kit/text_block.h"
#include "screen_fixture.h"
#include "screens/notifications_screen.h"
#include "theme/brand.h"

#include "sim/api_routes.h"

#include <QFontInfo>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <array>
#include <cmath>

using namespace velmora;

namespace {

struct OpenedPage
{
    WebTarget::Value target;
    std::optional<qint64> id;

    bool operator==(const OpenedPage &) const = default;
};

const QString kRoute = QStringLiteral("notifications/list");

} // namespace

// The notifications tab on a real screen stack, signed in against the simulator, whose demo
// child has six notifications: three unread (a live Arena invitation, a contestation's result,
// an achievement without a page), then read ones (a game, a team, one for a page the program
// does not know).
class NotificationsScreenTest : public QObject, private test::ScreenFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startSimulator()); }

    void init()
    {
        startClient();
        // A test may have replaced the route with a server of its own.
        sim::addNotificationRoutes(m_sim);
        m_opened.clear();
        m_unread.clear();
    }

    void cleanup() { endTest(); }

    void listFromTheSimulator()
    {
        NotificationsScreen *screen = open("maria.popescu@velmora.test");
        QTRY_COMPARE(m_unread, QList<int>{3});
        QCOMPARE(paramsOf(0), QStringLiteral("limit=50"));
        saveShot(QStringLiteral("notifications_unread.png"));
        const QList<GlassCard *> cards = cardsOf(screen);
        QCOMPARE(cards.size(), 6);
        QVERIFY(markAll(screen)->isVisible());

        // The live invitation: unread mark, red badge, a pulsing dot after the title.
        GlassCard *live = cards.at(0);
        QVERIFY(live->semanticLabel().startsWith(QStringLiteral("Necitită. ")));
        QVERIFY(live->style().gradient);
        QVERIFY(live->findChild<LiveDot *>());
        QCOMPARE(iconOf(live), QStringLiteral("sports_kabaddi"));
        // A read entry: plain panel, no mark, no dot.
        GlassCard *read = cards.at(3);
        QVERIFY(!read->semanticLabel().startsWith(QStringLiteral("Necitită")));
        QVERIFY(!read->style().gradient);
        QVERIFY(!read->findChild<LiveDot *>());
        QCOMPARE(iconOf(read), QStringLiteral("emoji_events"));
    }

    void anUnreadRowIsUnmistakable()
    {
        NotificationsScreen *screen = open("maria.popescu@velmora.test");
        QTRY_COMPARE(m_unread, QList<int>{3});
        // A contestation's result, unread, and a game, read: neither live.
        const QList<GlassCard *> cards = cardsOf(screen);
        GlassCard *unread = cards.at(1);
        GlassCard *read = cards.at(3);
        const QImage unreadLook = look(unread);
        const QImage readLook = look(read);

        // The gold mark down the leading edge, on the unread row only.
        const auto gold = [](const QImage &image) {
            int found = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < 12; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    found += c.red() > 200 && c.green() > 130 && c.blue() < 90 ? 1 : 0;
                }
            }
            return found;
        };
        QVERIFY(gold(unreadLook) >= 2 * (unread->height() - 40));
        QCOMPARE(gold(readLook), 0);

        // A background apart from the read panel's, on the row's empty far end.
        const auto mean = [](const QImage &image) {
            const QRect patch(image.width() - 60, 10, 40, image.height() - 20);
            qreal r = 0, g = 0, b = 0;
            for (int y = patch.top(); y <= patch.bottom(); ++y) {
                for (int x = patch.left(); x <= patch.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    r += c.red();
                    g += c.green();
                    b += c.blue();
                }
            }
            const qreal n = patch.width() * patch.height();
            return std::array<qreal, 3>{r / n, g / n, b / n};
        };
        const std::array<qreal, 3> a = mean(unreadLook);
        const std::array<qreal, 3> b = mean(readLook);
        const qreal apart = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        QVERIFY2(apart >= 30, qPrintable(QString::number(apart)));

        // The title asked in a heavier weight, and drawn from another face: one bold face for
        // both would leave the rows alike.
        const auto titleFont = [](GlassCard *card) {
            auto *title = card->findChild<TextBlock *>(QStringLiteral("notification_title"));
            return title ? title->style().font : QFont();
        };
        QVERIFY(titleFont(unread).weight() > titleFont(read).weight());
        QVERIFY2(QFontInfo(titleFont(unread)).styleName() != QFontInfo(titleFont(read)).styleName(),
                 qPrintable(QFontInfo(titleFont(read)).styleName()));
    }

    void markAllReadsEverythingWhateverTheServerSays()
    {
        // A server that still counts unread entries after marking them all.
        m_sim.addApiRoute(kRoute, {{"GET"}, true, [](const sim::ApiCall &) {
                                       const QJsonObject unread{{QStringLiteral("id"), 1},
                                                                {QStringLiteral("is_read"), false}};
                                       return sim::success(QJsonObject{
                                           {QStringLiteral("notifications"), QJsonArray{unread}},
                                           {QStringLiteral("unread_count"), 4}});
                                   }});
        NotificationsScreen *screen = open("maria.popescu@velmora.test");
        QTRY_COMPARE(m_unread, QList<int>{4});
        markAll(screen)->click();
        QTRY_COMPARE(m_unread, (QList<int>{4, 0}));
        QCOMPARE(paramsOf(1), QStringLiteral("limit=50&mark_read=1"));
        QVERIFY(!markAll(screen)->isVisible());
        QVERIFY(!cardsOf(screen).at(0)->semanticLabel().startsWith(QStringLiteral("Necitită")));
        saveShot(QStringLiteral("notifications_all_read.png"));
    }

    void openingAnUnreadEntryWithAPage()
    {
        NotificationsScreen *screen = open("maria.popescu@velmora.test");
        QTRY_COMPARE(m_unread, QList<int>{3});
        const qint64 id = screen->state().notifications().at(0).id;
        QTest::mouseClick(cardsOf(screen).at(0), Qt::LeftButton);
        // The badge follows at once, before the server has been told.
        QCOMPARE(m_unread, (QList<int>{3, 2}));
        const QList<OpenedPage> room{{WebTarget::arenaRoom, 4127}};
        QCOMPARE(m_opened, room);
        QTRY_COMPARE(m_sim.requestCount(kRoute), 2);
        QCOMPARE(paramsOf(1), QStringLiteral("limit=1&read_id=%1").arg(id));
        QVERIFY(!cardsOf(screen).at(0)->semanticLabel().startsWith(QStringLiteral("Necitită")));
        // Back from the page, the list is loaded again.
        m_stack->pop();
        QTRY_COMPARE(m_unread.size(), 3);
        QCOMPARE(paramsOf(2), QStringLiteral("limit=50"));
        QCOMPARE(m_unread.last(), 2);
    }

    void entriesWithoutAKnownPageOpenTheSheet_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("wasUnread");
        QTest::newRow("unread, no page") << 2 << true;
        QTest::newRow("read, a key no page has") << 5 << false;
    }

    void entriesWithoutAKnownPageOpenTheSheet()
    {
        QFETCH(int, index);
        QFETCH(bool, wasUnread);
        NotificationsScreen *screen = open("maria.popescu@velmora.test");
        QTRY_COMPARE(m_unread, QList<int>{3});
        GlassCard *card = cardsOf(screen).at(index);
        const QString title =
            card->findChild<TextBlock *>(QStringLiteral("notification_title"))->text();
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(m_stack->findChild<QWidget *>(QStringLiteral("notification_sheet")));
        QCOMPARE(
            m_stack->findChild<TextBlock *>(QStringLiteral("notification_sheet_title"))->text(),
            title);
        QVERIFY(m_opened.isEmpty());
        if (index == 5)
            saveShot(QStringLiteral("notifications_sheet.png"));
        // Only an unread entry tells the server, once.
        QTRY_COMPARE(m_sim.requestCount(kRoute), wasUnread ? 2 : 1);
        QTest::qWait(200);
        QCOMPARE(m_sim.requestCount(kRoute), wasUnread ? 2 : 1);
        const QList<int> counts = wasUnread ? QList<int>{3, 2} : QList<int>{3};
        QCOMPARE(m_unread, counts);
    }

    void aRefusedMarkKeepsTheLocalReadUntilTheNextLoad()
    {
        // The server refuses single marks; the list itself still loads.
        m_sim.addApiRoute(
            kRoute, {{"GET"}, true, [](const sim::ApiCall &call) {
                         if (call.request.queryValue(QStringLiteral("limit")) == QLatin1String("1"))
                             return sim::refusal(QStringLiteral("Nu acum"), 500);
                         const QJsonObject unread{{QStringLiteral("id"), 9},
                                                  {QStringLiteral("is_read"), false}};
                         return sim::success(
                             QJsonObject{{QStringLiteral("notifications"), QJsonArray{unread}},
                                         {QStringLiteral("unread_count"), 1}});
                     }});
        NotificationsScreen *screen = open("maria.popescu@velmora.test");
        QTRY_COMPARE(m_unread, QList<int>{1});
        QTest::mouseClick(cardsOf(screen).at(0), Qt::LeftButton);
        QCOMPARE(m_unread, (QList<int>{1, 0}));
        QTRY_COMPARE(m_sim.requestCount(kRoute), 2);
        QTest::qWait(200);
        QCOMPARE(m_unread, (QList<int>{1, 0}));
        QVERIFY(!cardsOf(screen).at(0)->semanticLabel().startsWith(QStringLiteral("Necitită")));
        // The next load brings the server's state back.
        QCoro::waitFor(screen->load());
        QCOMPARE(m_unread, (QList<int>{1, 0, 1}));
        QVERIFY(cardsOf(screen).at(0)->semanticLabel().startsWith(QStringLiteral("Necitită")));
    }

    void aFailedLoadKeepsTheListAndTheBadge()
    {
        NotificationsScreen *screen = open("maria.popescu@velmora.test");
        QTRY_COMPARE(m_unread, QList<int>{3});
        sim::Fault fault;
        fault.kind = sim::Fault::Kind::Status;
        fault.status = 502;
        m_sim.setFault(kRoute, fault);
        QCoro::waitFor(screen->load());
        // The badge hears the last known count again; the error panel offers a retry.
        QCOMPARE(m_unread, (QList<int>{3, 3}));
        auto *retry = screen->findChild<QPushButton *>(QStringLiteral("notifications_retry"));
        QVERIFY(retry && retry->isVisible());
        QVERIFY(!screen->list()->isVisible());
        QCOMPARE(screen->state().notifications().size(), 6);
        saveShot(QStringLiteral("notifications_error.png"));
        m_sim.clearFaults();
        retry->click();
        QTRY_VERIFY(screen->list()->isVisible());
        QCOMPARE(cardsOf(screen).size(), 6);
    }

    void anEmptyListStillRefreshes()
    {
        NotificationsScreen *screen = open("dana.pavel@velmora.test");
        QTRY_COMPARE(m_unread, QList<int>{0});
        auto *empty = screen->findChild<EmptyState *>(QStringLiteral("notifications_empty"));
        QVERIFY(empty && empty->isVisible());
        QCOMPARE(empty->title(), QStringLiteral("Nicio notificare"));
        QVERIFY(!markAll(screen)->isVisible());
        saveShot(QStringLiteral("notifications_empty.png"));
        QCoro::waitFor(screen->list()->refresh());
        QCOMPARE(m_sim.requestCount(kRoute), 2);
    }

    void anAnswerAfterTheScreenWentIsDropped()
    {
        sim::Fault slow;
        slow.kind = sim::Fault::Kind::Delay;
        slow.delayMs = 300;
        m_sim.setFault(kRoute, slow);
        open("maria.popescu@velmora.test");
        QTRY_COMPARE(m_sim.requestCount(kRoute), 1);
        m_stack.reset();
        // The answer's arrival is what the request count cannot show: wait past the delay.
        QTest::qWait(600);
        QVERIFY(m_unread.isEmpty());
    }

private:
    NotificationsScreen *open(const char *email)
    {
        signIn(QString::fromLatin1(email));
        m_sim.resetRequests();
        NotificationsScreen::Services services{
            *m_app.api,
            [this](WebTarget target, std::optional<qint64> id) {
                m_opened.append({target, id});
                return pushStandIn();
            },
            {},
        };
        auto *screen =
            new NotificationsScreen(services, [this](int count) { m_unread.append(count); });
        show(screen, {1200, 800});
        return screen;
    }

    // The query of the route's request number `index`, without the route itself.
    QString paramsOf(int index) const
    {
        const QList<sim::RecordedRequest> sent = m_sim.requests().requests(kRoute);
        if (index >= sent.size())
            return QStringLiteral("<no request %1>").arg(index);
        QUrlQuery query(QString::fromLatin1(sent.at(index).rawQuery));
        query.removeQueryItem(QStringLiteral("route"));
        return query.toString();
    }

    // The cards on show: a redraw's old ones wait for their deletion, which happens first.
    static QList<GlassCard *> cardsOf(NotificationsScreen *screen)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen->list()->content()->findChildren<GlassCard *>(QStringLiteral("notification"));
    }

    // A card drawn alone over the window's navy.
    static QImage look(QWidget *card)
    {
        QImage image(card->size(), QImage::Format_ARGB32);
        image.fill(Brand::navy);
        card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    static QPushButton *markAll(NotificationsScreen *screen)
    {
        return screen->findChild<QPushButton *>(QStringLiteral("notifications_mark_all"));
    }

    static QString iconOf(QWidget *card)
    {
        auto *icon = card->findChild<IconView *>(QStringLiteral("notification_icon_glyph"));
        return icon ? icon->name() : QString();
    }

    // At a desktop size and at a small one.
    void saveShot(const QString &name)
    {
        saveShots([&name](QSize size) { return QString::number(size.width()) + u'_' + name; });
    }

    QList<OpenedPage> m_opened;
    QList<int> m_unread;
};

QTEST_MAIN(NotificationsScreenTest)
#include "test_notifications_screen.moc"
