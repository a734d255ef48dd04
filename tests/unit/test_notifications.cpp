#include "core/api_answer.h"
#include "core/notifications.h"

#include <QJsonArray>
#include <QTest>

using namespace velmora;

namespace {

using Params = NotificationsState::Params;

QJsonObject entry(qint64 id, bool read)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), QStringLiteral("N%1").arg(id)},
            {QStringLiteral("is_read"), read}};
}

ApiAnswer listAnswer(const QJsonArray &entries, const QJsonValue &unread)
{
    QJsonObject data{{QStringLiteral("notifications"), entries}};
    if (!unread.isUndefined())
        data.insert(QStringLiteral("unread_count"), unread);
    return QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}};
}

} // namespace

// The notifications' state without widgets: requests, answers, local marks and icons.
class NotificationsTest : public QObject
{
    Q_OBJECT

private slots:
    void requestParameters()
    {
        const Params plain{{"limit", "50"}};
        QCOMPARE(NotificationsState::loadParams(false), plain);
        QCOMPARE(NotificationsState::loadParams(true),
                 (Params{{"limit", "50"}, {"mark_read", "1"}}));
        QCOMPARE(NotificationsState::loadParams(true, 42),
                 (Params{{"limit", "50"}, {"mark_read", "1"}, {"read_id", "42"}}));
        QCOMPARE(NotificationsState::markOneParams(7), (Params{{"limit", "1"}, {"read_id", "7"}}));
    }

    void categoryIcons_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("icon");
        QTest::newRow("arena") << "ARENA"
                               << "sports_kabaddi";
        QTest::newRow("contestation") << "QUIZ_CONTESTATION"
                                      << "gavel";
        QTest::newRow("staff registration") << "STAFF_REGISTRATION"
                                            << "person_add_alt_1";
        QTest::newRow("child registration") << "PATHFINDER_REGISTRATION"
                                            << "person_add_alt_1";
        QTest::newRow("achievement") << "ACHIEVEMENT"
                                     << "emoji_events";
        QTest::newRow("gamification") << "GAMIFICATION"
                                      << "emoji_events";
        QTest::newRow("team") << "TEAM"
                              << "groups";
        QTest::newRow("unknown") << "SURVEY"
                                 << "notifications";
        QTest::newRow("absent") << ""
                                << "notifications";
    }

    void categoryIcons()
    {
        QFETCH(QString, category);
        QFETCH(QString, icon);
        QCOMPARE(NotificationsState::iconFor(category), icon);
    }

    void answersReplaceOrKeepTheList()
    {
        NotificationsState state;
        QVERIFY(state.isLoading());
        // Anything but true counts as unread.
        const QJsonObject numberRead{{QStringLiteral("id"), 3}, {QStringLiteral("is_read"), 1}};
        state.apply(listAnswer({entry(1, false), entry(2, true), numberRead}, 2), false);
        QVERIFY(!state.isLoading());
        QCOMPARE(state.notifications().size(), 3);
        QCOMPARE(state.unreadCount(), 2);
        QVERIFY(!state.notifications().at(0).isRead);
        QVERIFY(!state.notifications().at(2).isRead);

        // A failure keeps the list and the count and says why.
        state.apply(QJsonObject{{QStringLiteral("success"), false}}, false);
        QCOMPARE(state.message(), std::optional<QString>("Nu s-au putut încărca notificările."));
        QCOMPARE(state.notifications().size(), 3);
        QCOMPARE(state.unreadCount(), 2);
        state.apply(QJsonObject{{QStringLiteral("success"), false},
                                {QStringLiteral("message"), QStringLiteral("Mentenanță")}},
                    false);
        QCOMPARE(state.message(), std::optional<QString>("Mentenanță"));

        // Mark-all: every entry read and the count 0, whatever the server still says.
        state.apply(listAnswer({entry(1, false), entry(4, false)}, 5), true);
        QVERIFY(!state.message());
        QCOMPARE(state.unreadCount(), 0);
        for (const Notification &notification : state.notifications())
            QVERIFY(notification.isRead);

        // An absent count is 0.
        state.apply(listAnswer({entry(1, false)}, QJsonValue::Undefined), false);
        QCOMPARE(state.unreadCount(), 0);
    }

    void openingMarksReadOnce()
    {
        NotificationsState state;
        state.apply(
            listAnswer({entry(1, false), entry(1, false), entry(2, true), entry(3, false)}, 1),
            false);
        const Notification first = state.notifications().at(0);
        QVERIFY(state.markRead(first));
        // Every copy of that entry is read; the count goes down by one.
        QVERIFY(state.notifications().at(0).isRead);
        QVERIFY(state.notifications().at(1).isRead);
        QCOMPARE(state.unreadCount(), 0);
        // A read entry sends nothing and changes no count; the count never goes below 0.
        QVERIFY(!state.markRead(state.notifications().at(2)));
        QVERIFY(state.markRead(state.notifications().at(3)));
        QCOMPARE(state.unreadCount(), 0);
    }
};

QTEST_GUILESS_MAIN(NotificationsTest)
#include "test_notifications.moc"
