/*
 * Feeds hand-made JSON to the dashboard and answer readers and compares what they return, with no
 * server and no state shared between tests. One group covers Dashboard::fromJson on absent, null
 * and mistyped keys, and the names, labels and club headings worked out from what was read. The
 * other covers ApiAnswer, whose flags and message come from the envelope around the data, and the
 * text form of numbers. Apart from the defaults and the flags, the cases are table rows, so a new
 * rule usually means a new row with its expected text.
 */
#include "core/api_answer.h"
#include "core/dashboard.h"

#include <QJsonArray>
#include <QTest>

using namespace velmora;

namespace {

QJsonObject team(const char *club, bool mine)
{
    QJsonObject record{{QStringLiteral("name"), QStringLiteral("T")},
                       {QStringLiteral("mine"), mine}};
    // A null club leaves the key out, while an empty text puts it in with nothing inside; the
    // heading rows need both forms.
    if (club)
        record.insert(QStringLiteral("club_name"), QString::fromUtf8(club));
    return record;
}

using Headings = QList<std::optional<QString>>;

} // namespace

// The dashboard and the answer read without widgets: defaults, labels, grouping, messages.
class DashboardTest : public QObject
{
    Q_OBJECT

private slots:
    void missingAndMistypedKeysReadAsTheirDefaults()
    {
        // Three kinds of odd input in one child: a text where a record belongs, an explicit null,
        // and keys that are absent altogether.
        const QJsonObject child{{QStringLiteral("name"), QStringLiteral("Ana")},
                                {QStringLiteral("quiz"), QStringLiteral("not a record")},
                                {QStringLiteral("progress_avg"), QJsonValue()}};
        const Dashboard data = Dashboard::fromJson(
            {{QStringLiteral("unread_notifications"), QStringLiteral("3")},
             {QStringLiteral("children"), QJsonArray{child, 7}},
             {QStringLiteral("teams"), QStringLiteral("none")},
             {QStringLiteral("chapters"),
              QJsonArray{QJsonObject{{QStringLiteral("book"), QStringLiteral("Rut")},
                                     {QStringLiteral("chapter"), 2},
                                     {QStringLiteral("done"), QStringLiteral("true")}}}}});
        // The text "3" is not converted: a count of the wrong type reads as 0.
        QCOMPARE(data.unreadNotifications, 0);
        QVERIFY(data.user.profile.isEmpty());
        QVERIFY(!data.team);
        QVERIFY(data.arenaLive.isEmpty());
        QVERIFY(data.teams.isEmpty());
        // The list held a record and the number 7; the element that is not a record is dropped and
        // the good one kept.
        QCOMPARE(data.children.size(), 1);
        const ChildSummary &ana = data.children.at(0);
        QCOMPARE(ana.progressAvg, 0.0);
        QCOMPARE(ana.quiz.attempts, 0);
        QVERIFY(!ana.quiz.accuracy);
        QVERIFY(!ana.teamName);
        QVERIFY(ana.chapters.isEmpty());
        // Only the value true counts as done; the chapter number reads as text.
        QCOMPARE(data.chapters.at(0).done, false);
        QCOMPARE(data.chapters.at(0).chapter, QStringLiteral("2"));
    }

    void namesAndRoleLabels_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        // The first name is Ana in all rows, so an expected "Ana" means the nickname was passed
        // over, be it absent or empty.
        const auto user = [](const char *profile, const char *role, const char *nickname) {
            QJsonObject record{{QStringLiteral("profile"), QString::fromLatin1(profile)},
                               {QStringLiteral("role"), QString::fromLatin1(role)},
                               {QStringLiteral("first_name"), QStringLiteral("Ana")}};
            if (nickname)
                record.insert(QStringLiteral("nickname"), QString::fromLatin1(nickname));
            return record;
        };
        // With an empty role the label can come only from the profile.
        QTest::newRow("child with nickname") << user("pathfinder", "", "Mia") << "Mia"
                                             << "Explorator";
        QTest::newRow("empty nickname falls back") << user("pathfinder", "", "") << "Ana"
                                                   << "Explorator";
        QTest::newRow("parent profile wins over ADMIN") << user("parent", "ADMIN", nullptr) << "Ana"
                                                        << "Părinte";
        QTest::newRow("team leader") << user("staff", "TEAM_LEADER", nullptr) << "Ana"
                                     << "Instructor";
        QTest::newRow("pastor") << user("staff", "PASTOR", nullptr) << "Ana"
                                << "Pastor";
        QTest::newRow("director") << user("staff", "DIRECTOR", nullptr) << "Ana"
                                  << "Director";
        QTest::newRow("national director") << user("staff", "NATIONAL_DIRECTOR", nullptr) << "Ana"
                                           << "Director național";
        QTest::newRow("admin") << user("staff", "ADMIN", nullptr) << "Ana"
                               << "Administrator";
        QTest::newRow("instructor") << user("staff", "INSTRUCTOR", nullptr) << "Ana"
                                    << "Instructor";
        // A staff role without a label of its own ends at the general one.
        QTest::newRow("anything else") << user("staff", "COACH", nullptr) << "Ana"
                                       << "Staff";
    }

    void namesAndRoleLabels()
    {
        QFETCH(QJsonObject, user);
        QFETCH(QString, name);
        QFETCH(QString, label);
        const DashboardUser read = DashboardUser::fromJson(user);
        QCOMPARE(read.displayName(), name);
        QCOMPARE(read.roleLabel(), label);
    }

    void clubHeadingsOfAStaffList_data()
    {
        QTest::addColumn<QJsonArray>("teams");
        // One entry per team, in list order: a text is the heading shown above that team, an empty
        // optional means no heading there.
        QTest::addColumn<Headings>("headings");
        const QString none = QStringLiteral("Fără club");
        // The parentheses make a list of two empty entries. Two teams stay ungrouped although one
        // is not mine, whereas the three-team rows below are grouped under the same condition.
        QTest::newRow("two teams, one not mine: no grouping")
            << QJsonArray{team("A", true), team("B", false)} << Headings(2);
        QTest::newRow("five teams, all mine: no grouping")
            << QJsonArray{team("A", true), team("B", true), team("C", true), team("D", true),
                          team("E", true)}
            << Headings(5);
        // Traced: A opens a group, the second A adds nothing, B opens the next, the first team
        // without a club gets the "none" heading, and the last one falls under it.
        QTest::newRow("A, A, B, none, none")
            << QJsonArray{team("A", false), team("A", true), team("B", true), team(nullptr, true),
                          team(nullptr, true)}
            << Headings{QStringLiteral("A"), {}, QStringLiteral("B"), none, {}};
        // The first team needs a heading even when it has no club, so "no club" must not be taken
        // for "same as the previous team" at the start of the list.
        QTest::newRow("starts with two teams without a club")
            << QJsonArray{team(nullptr, false), team(nullptr, true), team("A", true)}
            << Headings{none, {}, QStringLiteral("A")};
        // An empty club name and an absent one belong to the same group, hence one heading for the
        // first two teams.
        QTest::newRow("a blank club is no club")
            << QJsonArray{team("", false), team(nullptr, true), team("A", true)}
            << Headings{none, {}, QStringLiteral("A")};
        // A team is compared with the one just before it, not with the clubs seen so far: A, B, A
        // gives three headings.
        QTest::newRow("a club that comes back gets its heading again")
            << QJsonArray{team("A", false), team("B", true), team("A", true)}
            << Headings{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")};
    }

    void clubHeadingsOfAStaffList()
    {
        QFETCH(QJsonArray, teams);
        QFETCH(Headings, headings);
        const Dashboard data = Dashboard::fromJson({{QStringLiteral("teams"), teams}});
        QCOMPARE(clubHeadings(data.teams), headings);
    }

    void messageAsText_data()
    {
        QTest::addColumn<QJsonObject>("envelope");
        QTest::addColumn<QString>("shown");
        const auto with = [](const QJsonValue &message) {
            return QJsonObject{{QStringLiteral("success"), false},
                               {QStringLiteral("message"), message}};
        };
        QTest::newRow("text") << with(QStringLiteral("Cont suspendat")) << "Cont suspendat";
        // JSON numbers are doubles, yet a whole one must be shown without a decimal part.
        QTest::newRow("whole number") << with(404.0) << "404";
        QTest::newRow("fraction") << with(2.5) << "2.5";
        // False is a value like the others here and must not be mistaken for an absent message.
        QTest::newRow("truth value") << with(false) << "false";
        QTest::newRow("record") << with(QJsonObject{{QStringLiteral("code"), 7}}) << "{\"code\":7}";
        // Null, blank and absent are the three cases that give way to the caller's own text.
        QTest::newRow("null") << with(QJsonValue()) << "implicit";
        QTest::newRow("blank") << with(QStringLiteral("  ")) << "implicit";
        QTest::newRow("absent") << QJsonObject{{QStringLiteral("success"), false}} << "implicit";
    }

    void messageAsText()
    {
        QFETCH(QJsonObject, envelope);
        QFETCH(QString, shown);
        QCOMPARE(ApiAnswer(envelope).messageOr(QStringLiteral("implicit")), shown);
    }

    void answerFlags()
    {
        // The text "true" is not the truth value, so the answer does not count as a success, and
        // no record is handed out although the data is an object.
        const ApiAnswer text({{QStringLiteral("success"), QStringLiteral("true")},
                              {QStringLiteral("data"), QJsonObject()}});
        QVERIFY(!text.succeeded());
        QVERIFY(!text.record());
        // Success alone does not yield a record: the data here is a list.
        const ApiAnswer list(
            {{QStringLiteral("success"), true}, {QStringLiteral("data"), QJsonArray()}});
        QVERIFY(list.succeeded());
        QVERIFY(!list.record());
        const ApiAnswer lost({{QStringLiteral("success"), false},
                              {QStringLiteral("auth"), false},
                              {QStringLiteral("offline"), true}});
        QVERIFY(lost.authLost());
        QVERIFY(lost.isOffline());
        // Only a literal false means the sign-in was lost; a 0 does not.
        QVERIFY(!ApiAnswer({{QStringLiteral("auth"), 0}}).authLost());
    }

    void numbersAsReceived_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 64.0 << "64";
        QTest::newRow("fraction") << 12.5 << "12.5";
        // The default six significant digits of QString::number would give 33.3333 here, so the
        // digits have to be kept on purpose.
        QTest::newRow("long fraction") << 33.333333333 << "33.333333333";
        QTest::newRow("negative whole") << -3.0 << "-3";
        // A value that is not a number must not reach the screen as "nan".
        QTest::newRow("not a number") << qQNaN() << "0";
    }

    void numbersAsReceived()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(numberText(value), text);
    }
};

QTEST_GUILESS_MAIN(DashboardTest)
#include "test_dashboard.moc"
