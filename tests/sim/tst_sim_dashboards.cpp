/*
 * Calls the simulator's JSON interface as different demo accounts and checks notifications, home
 * figures and staff progress, both against fixed demo data and against each other. Requests go
 * through get(), which signs the account in first, and dataOf(), arrayOf() and idsOf() unpack the
 * replies. Request parameters change read marks and control() switches large data on or resets the
 * simulator. That state lives in the fixture, which init() builds anew, so nothing carries over
 * from one test to the next.
 */
#include "sim_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

using velmora::sim::demoAccounts;

namespace {
const QString kMaria = QStringLiteral("maria.popescu@velmora.test");
const QString kElena = QStringLiteral("elena.popescu@velmora.test");
const QString kIoana = QStringLiteral("ioana.dumitrescu@velmora.test");
const QString kMihai = QStringLiteral("mihai.stan@velmora.test");
const QString kRadu = QStringLiteral("radu.ilie@velmora.test");
const QString kSorin = QStringLiteral("sorin.matei@velmora.test");
const QString kCristina = QStringLiteral("cristina.vlad@velmora.test");
// Stands for the unread ids 7006, 7005 and 7004 that the tests below expect.
constexpr int kMariaUnread = 3;

// Gives an empty object when "data" is missing or is no object, so a bad reply shows up in the
// caller's comparison and not here.
QJsonObject dataOf(const SimReply &reply)
{
    return reply.json().value(u"data"_qs).toObject();
}

// A missing key and an empty array look the same in the result. Tests that care about the
// difference check contains() or isArray() themselves.
QJsonArray arrayOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toArray();
}

// Keeps the order of the records, so comparing two id lists checks their sorting as well. A record
// without a numeric id counts as 0.
QList<qint64> idsOf(const QJsonArray &records)
{
    QList<qint64> ids;
    for (const QJsonValue &record : records)
        ids.append(record[u"id"_qs].toInteger());
    return ids;
}

QList<qint64> unreadIds(const QJsonArray &notifications)
{
    QList<qint64> ids;
    for (const QJsonValue &record : notifications) {
        // Anything but a true boolean counts as unread, including a missing is_read.
        if (record[u"is_read"_qs] != QJsonValue(true))
            ids.append(record[u"id"_qs].toInteger());
    }
    return ids;
}
} // namespace

// Qt Test runs a test once for each row of the function with the same name plus _data, with init()
// and cleanup() around each row. A row can therefore change the simulator's state without
// disturbing the next one.
class TestSimDashboards : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_fixture = std::make_unique<SimFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void notificationParametersMarkRead_data();
    void notificationParametersMarkRead();
    void readStateLastsUntilReset();
    void limitCapsTheListButNotTheUnreadCount_data();
    void limitCapsTheListButNotTheUnreadCount();
    void everyAccountsNotificationsAreWellFormed();
    void progressTeamsAreTheHomeTeams_data();
    void progressTeamsAreTheHomeTeams();
    void progressForOneTeam();
    void progressRefusals_data();
    void progressRefusals();
    void staffWithoutTeamsGetAHint();
    void demoTeamHoldsEveryKindOfChild();
    void largeDataGivesTeamsAndMembersUntilReset();
    void largeDataControlRefusesBadInput_data();
    void largeDataControlRefusesBadInput();

private:
    // Valid only between init() and cleanup(), as it dereferences the fixture.
    SimFixture &f() { return *m_fixture; }

    // Looks up the account's password in the demo list and calls signIn() each time it is used.
    QString token(const QString &email)
    {
        for (const auto &account : demoAccounts()) {
            if (account.email == email)
                return f().signIn(email, account.password).value(u"token"_qs).toString();
        }
        // qFatal() does not return, so the function needs no value after it. An unknown address is
        // a mistake in the test itself and ends the whole run.
        qFatal("no demo account %s", qPrintable(email));
    }
    // A GET of the JSON interface with the parameters as a query text ("a=1&b=2").
    SimReply get(const QString &email, const QString &route, const QString &parameters = {})
    {
        QUrl url = f().api(route);
        // Starts from the query the URL already carries, so setQuery() below adds the parameters
        // to it and does not replace it.
        QUrlQuery query(url);
        // For example, "limit=1&read_id=7005" adds limit with 1 and read_id with 7005. An empty
        // text adds nothing, and a value may itself contain '='.
        for (const QString &pair : parameters.split(u'&', Qt::SkipEmptyParts))
            query.addQueryItem(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        url.setQuery(query);
        return f().client->apiGet(url, token(email));
    }
    // With read_id or mark_read this changes the account's read marks, so the order of calls in a
    // test matters. A failed request is only logged; the caller then compares whatever data came,
    // usually an empty object.
    QJsonObject notifications(const QString &email, const QString &parameters = {})
    {
        const SimReply reply = get(email, u"notifications/list"_qs, parameters);
        if (reply.status != 200 || !reply.json().value(u"success"_qs).toBool())
            qWarning("notifications/list answered %d: %s", reply.status, reply.body.constData());
        return dataOf(reply);
    }
    // A missing figure becomes -1, which keeps it apart from a real count of 0.
    int homeUnread(const QString &email)
    {
        return dataOf(get(email, u"me/home"_qs)).value(u"unread_notifications"_qs).toInt(-1);
    }
    // Posts the body as compact JSON to a control endpoint. An empty object is sent as {}, as the
    // reset calls do.
    SimReply control(const QString &name, const QJsonObject &body)
    {
        return f().client->post(f().control(name),
                                QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    std::unique_ptr<SimFixture> m_fixture;
};

void TestSimDashboards::notificationParametersMarkRead_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QList<qint64>>("unread"); // Maria's unread ids afterwards, newest first

    // The account holds 7006 down to 7001, and the older three are already read.
    const QList<qint64> all{7006, 7005, 7004};
    QTest::newRow("plain load") << u"limit=50"_qs << all;
    // Here the marked record is outside the returned list: limit=1 shows 7006 while 7005 becomes
    // read, leaving 7006 and 7004 unread.
    QTest::newRow("one") << u"limit=1&read_id=7005"_qs << QList<qint64>{7006, 7004};
    QTest::newRow("one already read") << u"read_id=7003"_qs << all;
    // An id that belongs to someone else is ignored without an error and changes nothing for this
    // account.
    QTest::newRow("another user's") << u"read_id=7012"_qs << all;
    QTest::newRow("unknown id") << u"read_id=99999"_qs << all;
    // The whole text must be a number; taking the leading 7005 would wrongly mark that record.
    QTest::newRow("id not a number") << u"read_id=7005x"_qs << all;
    QTest::newRow("all") << u"limit=50&mark_read=1"_qs << QList<qint64>();
    // mark_read=1 covers the full list, so the extra read_id makes no difference.
    QTest::newRow("all with one") << u"mark_read=1&read_id=7005"_qs << QList<qint64>();
    QTest::newRow("mark_read not 1") << u"mark_read=0"_qs << all;
}

// Checks the outcome in three places: the answer to the marking request, a later plain load and
// the home figure. The last two show that the marks were stored and not just applied to one
// answer.
void TestSimDashboards::notificationParametersMarkRead()
{
    QFETCH(QString, parameters);
    QFETCH(QList<qint64>, unread);

    // The marking happens before the answer is built, so the answer already shows it.
    const QJsonObject answer = notifications(kMaria, parameters);
    QCOMPARE(answer.value(u"unread_count"_qs).toInt(-1), unread.size());
    // With limit=1 the list holds a single record and cannot show the other unread ones, so that
    // row relies on unread_count here. The rows with limit=50 do not match this text.
    if (!parameters.contains(u"limit=1"_qs))
        QCOMPARE(unreadIds(arrayOf(answer, "notifications")), unread);
    // Loaded without parameters, so the list is not capped and no further record is marked.
    QCOMPARE(unreadIds(arrayOf(notifications(kMaria), "notifications")), unread);
    QCOMPARE(homeUnread(kMaria), unread.size());
    // Nobody else's notifications change.
    QCOMPARE(homeUnread(kElena), 1);
}

// Follows the unread figure through the steps: 3 at the start, 2 after marking 7006, 0 after
// marking the rest, and 3 again after the reset.
void TestSimDashboards::readStateLastsUntilReset()
{
    QCOMPARE(homeUnread(kMaria), kMariaUnread);
    notifications(kMaria, u"limit=1&read_id=7006"_qs);
    QCOMPARE(homeUnread(kMaria), kMariaUnread - 1);
    notifications(kMaria, u"mark_read=1"_qs);
    QCOMPARE(homeUnread(kMaria), 0);
    QCOMPARE(notifications(kMaria).value(u"unread_count"_qs).toInt(-1), 0);

    QCOMPARE(control(u"reset"_qs, {}).status, 200);
    const QJsonObject fresh = notifications(kMaria);
    QCOMPARE(fresh.value(u"unread_count"_qs).toInt(-1), kMariaUnread);
    // The parentheses around the list keep the preprocessor from splitting it at its commas into
    // extra macro arguments.
    QCOMPARE(unreadIds(arrayOf(fresh, "notifications")), (QList<qint64>{7006, 7005, 7004}));
    QCOMPARE(homeUnread(kMaria), kMariaUnread);

    // The parameters reach the request log as sent, for tests of the client.
    notifications(kMaria, u"limit=50&mark_read=1"_qs);
    // Must come right after the request above, since a later list request would take its place as
    // the last one.
    const auto sent = f().simulator.lastRequest(u"notifications/list"_qs);
    QVERIFY(sent);
    const QUrlQuery query(QString::fromUtf8(sent->rawQuery));
    QCOMPARE(query.queryItemValue(u"limit"_qs), u"50"_qs);
    QCOMPARE(query.queryItemValue(u"mark_read"_qs), u"1"_qs);
}

// A limit of 0 is a real limit and gives an empty list. Text and negative numbers are treated as
// if no limit had been sent, so they give the full six records.
void TestSimDashboards::limitCapsTheListButNotTheUnreadCount_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QList<qint64>>("ids");

    const QList<qint64> all{7006, 7005, 7004, 7003, 7002, 7001};
    QTest::newRow("no limit") << QString() << all;
    QTest::newRow("50") << u"limit=50"_qs << all;
    QTest::newRow("2") << u"limit=2"_qs << QList<qint64>{7006, 7005};
    QTest::newRow("1") << u"limit=1"_qs << QList<qint64>{7006};
    QTest::newRow("0") << u"limit=0"_qs << QList<qint64>();
    QTest::newRow("not a number") << u"limit=many"_qs << all;
    QTest::newRow("negative") << u"limit=-3"_qs << all;
}

// The unread figure stays at 3 in each row, even where limit=0 returns no records, so it cannot be
// counted from the returned list. It also shows that a plain load leaves the marks alone.
void TestSimDashboards::limitCapsTheListButNotTheUnreadCount()
{
    QFETCH(QString, parameters);
    QFETCH(QList<qint64>, ids);

    const QJsonObject answer = notifications(kMaria, parameters);
    QCOMPARE(idsOf(arrayOf(answer, "notifications")), ids);
    QCOMPARE(answer.value(u"unread_count"_qs).toInt(-1), kMariaUnread);
}

void TestSimDashboards::everyAccountsNotificationsAreWellFormed()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Shared by the accounts in the loop, so a notification id must be unique across all of them
    // and not just within one list.
    QSet<qint64> seen;
    for (const auto &account : demoAccounts()) {
        const QJsonObject answer = notifications(account.email);
        const QJsonArray list = arrayOf(answer, "notifications");
        QVERIFY2(answer.value(u"unread_count"_qs).isDouble(), qPrintable(account.email));
        // No limit is sent, so the list is complete and its unread records must add up to both
        // reported figures.
        QCOMPARE(answer.value(u"unread_count"_qs).toInt(), unreadIds(list).size());
        QCOMPARE(homeUnread(account.email), unreadIds(list).size());
        // These accounts must have no notifications, and the remaining ones must have at least
        // one. A new demo account without notifications has to be added here.
        const bool empty = account.email.startsWith(u"dana."_qs) ||
                           account.email.startsWith(u"cristina."_qs) ||
                           account.email.startsWith(u"luca."_qs);
        QCOMPARE(list.isEmpty(), empty);

        // The first record may be at most one second later than the start of the test, which rules
        // out dates in the future. After that each record is compared with the one before it;
        // equal times are allowed.
        QDateTime previous = now.addSecs(1);
        for (const QJsonValue &value : list) {
            const QJsonObject record = value.toObject();
            const QString where = account.email + u' ' + QString::number(record[u"id"_qs].toInt());
            QVERIFY2(record[u"id"_qs].isDouble(), qPrintable(where));
            QVERIFY2(!seen.contains(record[u"id"_qs].toInteger()), qPrintable(where));
            seen.insert(record[u"id"_qs].toInteger());
            for (const char *key : {"title", "body", "category"})
                QVERIFY2(!record[QLatin1String(key)].toString().isEmpty(), qPrintable(where));
            // isBool() also refuses a missing field or a 0 or 1 in its place.
            QVERIFY2(record[u"is_read"_qs].isBool() && record[u"live"_qs].isBool(),
                     qPrintable(where));
            const QString createdText = record[u"created_at"_qs].toString();
            QVERIFY2(createdText.endsWith(u'Z'), qPrintable(where));
            const QDateTime created = QDateTime::fromString(createdText, Qt::ISODate);
            QVERIFY2(created.isValid() && created <= previous, qPrintable(where)); // newest first
            previous = created;
            // The field is optional, but when present it must name its target as text.
            if (record.contains(u"open"_qs))
                QVERIFY2(record[u"open"_qs][u"target"_qs].isString(), qPrintable(where));
        }
    }
}

// The counts are fixed demo figures. They keep the test from passing when home and progress agree
// but are both wrong or empty.
void TestSimDashboards::progressTeamsAreTheHomeTeams_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<int>("teams");
    QTest::newRow("instructor") << kIoana << 1;
    QTest::newRow("admin") << kMihai << 3;
    QTest::newRow("team leader") << kRadu << 2;
    QTest::newRow("director") << kSorin << 5;
}

// Loads the same teams from me/home and staff/progress and compares them index by index, so their
// order must match too. It then adds up the members of each team and checks the result against the
// team's own figures.
void TestSimDashboards::progressTeamsAreTheHomeTeams()
{
    QFETCH(QString, email);
    QFETCH(int, teams);

    const QJsonArray home = arrayOf(dataOf(get(email, u"me/home"_qs)), "teams");
    const SimReply reply = get(email, u"staff/progress"_qs);
    QCOMPARE(reply.status, 200);
    const QJsonObject data = dataOf(reply);
    // The hint belongs to staff without teams, so it must be absent here.
    QVERIFY(!data.contains(u"hint"_qs));
    const QJsonArray progress = arrayOf(data, "teams");
    // Checked before the loop, so each index below lies inside both arrays.
    QCOMPARE(progress.size(), teams);
    QCOMPARE(home.size(), teams);
    for (int index = 0; index < teams; ++index) {
        const QJsonObject card = home.at(index).toObject();
        const QJsonObject team = progress.at(index).toObject();
        const QJsonObject stats = team[u"stats"_qs].toObject();
        const QJsonArray members = arrayOf(team, "members");
        QCOMPARE(team[u"id"_qs], card[u"id"_qs]);
        QCOMPARE(team[u"name"_qs], card[u"name"_qs]);
        // club_name is optional. Either both answers carry it or both leave it out, and the next
        // line compares the values.
        QCOMPARE(team.contains(u"club_name"_qs), card.contains(u"club_name"_qs));
        QCOMPARE(team[u"club_name"_qs], card[u"club_name"_qs]);
        QCOMPARE(stats[u"progress_avg"_qs], card[u"progress_avg"_qs]);
        QCOMPARE(stats[u"chapters_done"_qs], card[u"chapters_done"_qs]);
        QCOMPARE(stats[u"chapters_total"_qs], card[u"chapters_total"_qs]);
        QCOMPARE(stats[u"members"_qs], card[u"members"_qs]);
        QCOMPARE(members.size(), card[u"members"_qs].toInt());

        int captains = 0;
        int done = 0;
        bool anyAccuracy = false;
        for (const QJsonValue &member : members) {
            for (const char *key :
                 {"id", "name", "team_role", "progress_pct", "chapters_done", "chapters_total",
                  "quiz_attempts", "days_since_quiz", "needs_attention"})
                QVERIFY2(member.toObject().contains(QLatin1String(key)), key);
            // Adds 1 for a captain and 0 for any other role; each team must end up with exactly
            // one.
            captains += member[u"team_role"_qs] == u"CAPTAIN"_qs ? 1 : 0;
            done += member[u"chapters_done"_qs].toInt();
            anyAccuracy = anyAccuracy || member.toObject().contains(u"quiz_accuracy"_qs);
        }
        QCOMPARE(captains, 1);
        QCOMPARE(done, stats[u"chapters_done"_qs].toInt());
        // The team's average must be present exactly when at least one member has an accuracy.
        // With no quiz accuracy at all it is left out, not sent as 0.
        QCOMPARE(stats.contains(u"accuracy_avg"_qs), anyAccuracy);
    }
}

// team_id narrows the answer to one team, which still comes as a list with one entry.
void TestSimDashboards::progressForOneTeam()
{
    const QJsonArray teams =
        arrayOf(dataOf(get(kMihai, u"staff/progress"_qs, u"team_id=15"_qs)), "teams");
    QCOMPARE(idsOf(teams), QList<qint64>{15});
    QCOMPARE(teams.first()[u"name"_qs], u"Leii lui Iuda"_qs);
    QCOMPARE(arrayOf(teams.first().toObject(), "members").size(), 6);
}

// A team that does not exist gets the same 403 as a team of other staff, so the status does not
// reveal which ids are in use. Only an id that is not a number gives 400.
void TestSimDashboards::progressRefusals_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<int>("status");

    QTest::newRow("parent") << kElena << QString() << 403;
    QTest::newRow("child") << kMaria << QString() << 403;
    QTest::newRow("child asking for her team") << kMaria << u"team_id=12"_qs << 403;
    QTest::newRow("team of another staff") << kMihai << u"team_id=31"_qs << 403;
    QTest::newRow("team that does not exist") << kIoana << u"team_id=999"_qs << 403;
    QTest::newRow("staff without teams") << kCristina << u"team_id=12"_qs << 403;
    QTest::newRow("team id not a number") << kIoana << u"team_id=twelve"_qs << 400;
}

// A refusal must carry success as a real false, not merely lack it, and a message that is not
// empty.
void TestSimDashboards::progressRefusals()
{
    QFETCH(QString, email);
    QFETCH(QString, parameters);
    QFETCH(int, status);

    const SimReply reply = get(email, u"staff/progress"_qs, parameters);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.json().value(u"success"_qs), QJsonValue(false));
    QVERIFY(!reply.json().value(u"message"_qs).toString().isEmpty());
}

// Having no teams is not an error in itself: without team_id the same account gets 200 and an
// empty list, while asking for team 12 is refused with 403 in the rows above.
void TestSimDashboards::staffWithoutTeamsGetAHint()
{
    const SimReply reply = get(kCristina, u"staff/progress"_qs);
    QCOMPARE(reply.status, 200);
    const QJsonObject data = dataOf(reply);
    // Needed because arrayOf() below would also turn a missing list into an empty one.
    QVERIFY(data.value(u"teams"_qs).isArray());
    QVERIFY(arrayOf(data, "teams").isEmpty());
    QVERIFY(!data.value(u"hint"_qs).toString().isEmpty());
}

void TestSimDashboards::demoTeamHoldsEveryKindOfChild()
{
    // The team screens are tested against these children; each kind must stay in the demo.
    const QJsonArray teams =
        arrayOf(dataOf(get(kIoana, u"staff/progress"_qs, u"team_id=12"_qs)), "teams");
    QCOMPARE(teams.size(), 1);
    // The figures Ioana's dashboard has always shown for the team.
    QJsonObject stats = teams.first()[u"stats"_qs].toObject();
    // take() removes the average after checking that it is a number, so the remaining fields can
    // be compared exactly. The comparison also fails if a new field appears in stats.
    QVERIFY(stats.take(u"accuracy_avg"_qs).isDouble());
    QCOMPARE(stats, (QJsonObject{{u"progress_avg"_qs, 64},
                                 {u"chapters_done"_qs, 23},
                                 {u"chapters_total"_qs, 40},
                                 {u"members"_qs, 8}}));
    const QJsonArray members = arrayOf(teams.first().toObject(), "members");
    // Counts the members for which the given test holds.
    const auto count = [&members](const std::function<bool(const QJsonObject &)> &matches) {
        return std::count_if(members.begin(), members.end(), [&matches](const QJsonValue &member) {
            return matches(member.toObject());
        });
    };
    QCOMPARE(count([](const QJsonObject &m) {
                 return m[u"id"_qs].toInt() == 1042 && m[u"name"_qs] == u"Maria Popescu"_qs;
             }),
             1);
    // Two spaces mean a name of three words.
    QCOMPARE(count([](const QJsonObject &m) { return m[u"name"_qs].toString().count(u' ') == 2; }),
             1);
    // Two children have no chapters and no quiz attempts and still need attention.
    QCOMPARE(count([](const QJsonObject &m) {
                 return m[u"needs_attention"_qs].toBool() && m[u"chapters_total"_qs].toInt() == 0 &&
                        m[u"quiz_attempts"_qs].toInt() == 0;
             }),
             2);
    // One child needs attention for another reason: three attempts, the latest 20 days ago.
    QCOMPARE(count([](const QJsonObject &m) {
                 return m[u"needs_attention"_qs].toBool() && m[u"quiz_attempts"_qs].toInt() == 3 &&
                        m[u"days_since_quiz"_qs].toInt() == 20 && m.contains(u"last_quiz_at"_qs);
             }),
             1);
    // Attempts without an accuracy are a case of their own, so a client must not expect
    // quiz_accuracy whenever quiz_attempts is above 0.
    QCOMPARE(count([](const QJsonObject &m) {
                 return m[u"quiz_attempts"_qs].toInt() == 5 && !m.contains(u"quiz_accuracy"_qs);
             }),
             1);
    QVERIFY(count([](const QJsonObject &m) { return !m.contains(u"avatar_url"_qs); }) > 0);
    // The two inactive children and the one with the old quiz make three, so no other child in the
    // team may be flagged.
    QCOMPARE(count([](const QJsonObject &m) { return m[u"needs_attention"_qs].toBool(); }), 3);

    // The pictures they point at load.
    const QString avatar = members.first()[u"avatar_url"_qs].toString(); // the captain has one
    const SimReply picture = f().client->get(QUrl(avatar));
    QCOMPARE(picture.status, 200);
    // PNG files begin with the byte 0x89 followed by the letters PNG.
    QVERIFY(picture.body.startsWith("\x89PNG"));
}

// Switches large data on, checks what different roles see, and then goes back to the demo data in
// two ways: by a reset and by asking for 0 teams.
void TestSimDashboards::largeDataGivesTeamsAndMembersUntilReset()
{
    constexpr int kTeams = 1000;
    constexpr int kMembers = 120;
    QCOMPARE(control(u"large-data"_qs, {{u"teams"_qs, kTeams}, {u"members"_qs, kMembers}}).status,
             200);

    // One of these accounts normally has two teams and the other none. With large data on, both
    // must get the full 1000.
    for (const QString &email : {kRadu, kCristina}) {
        const QJsonArray home = arrayOf(dataOf(get(email, u"me/home"_qs)), "teams");
        QCOMPARE(home.size(), kTeams);
        const auto has = [&home](const std::function<bool(const QJsonObject &)> &matches) {
            return std::any_of(home.begin(), home.end(), [&matches](const QJsonValue &team) {
                return matches(team.toObject());
            });
        };
        // The generated teams must be a mix: some marked as mine, some not, and some without a
        // club name, so that clients meet each case.
        QVERIFY(has([](const QJsonObject &team) { return !team[u"mine"_qs].toBool(); }));
        QVERIFY(has([](const QJsonObject &team) { return team[u"mine"_qs].toBool(); }));
        QVERIFY(has([](const QJsonObject &team) { return !team.contains(u"club_name"_qs); }));

        const QJsonArray progress = arrayOf(dataOf(get(email, u"staff/progress"_qs)), "teams");
        // Both answers must hold the same teams in the same order.
        QCOMPARE(idsOf(progress), idsOf(home));
        // The ids are generated, so the test takes one from the answer and does not assume a
        // number.
        const qint64 first = home.first()[u"id"_qs].toInteger();
        const QJsonArray one = arrayOf(
            dataOf(get(email, u"staff/progress"_qs, u"team_id="_qs + QString::number(first))),
            "teams");
        QCOMPARE(idsOf(one), QList<qint64>{first});
        QCOMPARE(arrayOf(one.first().toObject(), "members").size(), kMembers);
        // Asking for one team must give the same members in the same order as the full list;
        // otherwise a client would see them change between the two requests.
        QCOMPARE(idsOf(arrayOf(one.first().toObject(), "members")),
                 idsOf(arrayOf(progress.first().toObject(), "members")));
    }
    // Children and parents keep their own dashboards.
    QVERIFY(arrayOf(dataOf(get(kElena, u"me/home"_qs)), "teams").isEmpty());
    // For a child the key itself must be missing. The check on the parent above accepts a missing
    // or an empty list, because arrayOf() does not tell them apart.
    QVERIFY(!dataOf(get(kMaria, u"me/home"_qs)).contains(u"teams"_qs));

    QCOMPARE(control(u"reset"_qs, {}).status, 200);
    // The leader's own two teams are back, and the account without teams has none again.
    QCOMPARE(idsOf(arrayOf(dataOf(get(kRadu, u"me/home"_qs)), "teams")), (QList<qint64>{31, 32}));
    QVERIFY(arrayOf(dataOf(get(kCristina, u"staff/progress"_qs)), "teams").isEmpty());

    // Teams 0 turns it off as well.
    control(u"large-data"_qs, {{u"teams"_qs, 5}});
    // members may be left out of the request; the number of teams alone turns large data on.
    QCOMPARE(arrayOf(dataOf(get(kRadu, u"me/home"_qs)), "teams").size(), 5);
    // The number of teams decides: with 0 teams the mode is off even though 50 members are asked
    // for, and the leader sees the two demo teams again.
    control(u"large-data"_qs, {{u"teams"_qs, 0}, {u"members"_qs, 50}});
    QCOMPARE(arrayOf(dataOf(get(kRadu, u"me/home"_qs)), "teams").size(), 2);
}

void TestSimDashboards::largeDataControlRefusesBadInput_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::newRow("negative teams") << QJsonObject{{u"teams"_qs, -1}};
    // The number of teams is fine here, so this row shows that one bad field is enough to refuse
    // the whole body.
    QTest::newRow("fractional members") << QJsonObject{{u"teams"_qs, 2}, {u"members"_qs, 2.5}};
    // A number sent as text is refused and not converted.
    QTest::newRow("teams as text") << QJsonObject{{u"teams"_qs, u"100"_qs}};
    QTest::newRow("too many teams") << QJsonObject{{u"teams"_qs, 10000001}};
}

// Besides the 400, a refused request must leave the simulator untouched. The last check reads its
// state directly, so a valid teams value next to a bad members value must not have been kept.
// Control answers report their result in ok, not in success as the JSON interface does.
void TestSimDashboards::largeDataControlRefusesBadInput()
{
    QFETCH(QJsonObject, body);
    const SimReply reply = control(u"large-data"_qs, body);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.json().value(u"ok"_qs), QJsonValue(false));
    QVERIFY(!f().simulator.largeData().on());
}

QTEST_MAIN(TestSimDashboards)
#include "tst_sim_dashboards.moc"
