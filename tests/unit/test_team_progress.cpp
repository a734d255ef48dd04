/*
 * Feeds hand-built JSON to the team progress parsers and checks the records that come out, then
 * the Romanian texts derived from them. Parsing is expected to be lenient: a missing or mistyped
 * key takes its default and an array entry that is not an object is dropped, so nothing here
 * reports an error. The tests share no state, and the text tests are tables of input and exact
 * output.
 */
#include "core/team_progress.h"

#include <QJsonArray>
#include <QTest>

using namespace velmora;

// The team progress answer read without widgets: defaults, the nudge reason, the journal title.
class TeamProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void missingAndMistypedKeysReadAsTheirDefaults()
    {
        // One good key and two bad ones: the text "true" is not the boolean true, and null is not
        // a number.
        const QJsonObject member{{QStringLiteral("id"), 7},
                                 {QStringLiteral("needs_attention"), QStringLiteral("true")},
                                 {QStringLiteral("quiz_accuracy"), QJsonValue()}};
        // Both arrays mix one object with one stray value, a number among the members and a string
        // among the teams. That is why each list below has size 1. The text in place of the stats
        // object must give default stats and not lose the team.
        const TeamProgress progress = TeamProgress::fromJson(
            {{QStringLiteral("teams"),
              QJsonArray{QJsonObject{{QStringLiteral("id"), 12},
                                     {QStringLiteral("stats"), QStringLiteral("none")},
                                     {QStringLiteral("members"), QJsonArray{member, 3}}},
                         QStringLiteral("not a team")}}});
        QVERIFY(!progress.hint);
        QCOMPARE(progress.teams.size(), 1);
        const TeamRecord &team = progress.teams.at(0);
        QCOMPARE(team.id, 12);
        QVERIFY(team.name.isEmpty());
        // Optional fields stay empty where plain ones become 0 or an empty string, so "no accuracy
        // known" can be told from an accuracy of 0.
        QVERIFY(!team.clubName);
        QCOMPARE(team.stats.progressAvg, 0.0);
        QCOMPARE(team.stats.members, 0.0);
        QVERIFY(!team.stats.accuracyAvg);
        QCOMPARE(team.members.size(), 1);
        const TeamMember &child = team.members.at(0);
        QCOMPARE(child.id, 7);
        QCOMPARE(child.progressPct, 0.0);
        QCOMPARE(child.quizAttempts, 0.0);
        QCOMPARE(child.daysSinceQuiz, 0.0);
        QVERIFY(!child.quizAccuracy);
        QVERIFY(!child.lastQuizAt);
        QVERIFY(!child.avatarUrl);
        QVERIFY(!child.isCaptain());
        // Only the value true flags a child.
        QVERIFY(!child.needsAttention);
        QVERIFY(team.flagged().isEmpty());

        QVERIFY(TeamProgress::fromJson({}).teams.isEmpty());
    }

    void flaggedKeepTheServersOrder()
    {
        QJsonArray members;
        // The size is read before the append, so the ids are 0, 1 and 2. With the flags true,
        // false, true the flagged ones are 0 and 2, in that order.
        for (const bool flag : {true, false, true})
            members.append(QJsonObject{{QStringLiteral("id"), members.size()},
                                       {QStringLiteral("needs_attention"), flag}});
        const TeamRecord team = TeamRecord::fromJson({{QStringLiteral("members"), members}});
        const QList<TeamMember> flagged = team.flagged();
        QCOMPARE(flagged.size(), 2);
        QCOMPARE(flagged.at(0).id, 0);
        QCOMPARE(flagged.at(1).id, 2);
    }

    void reasonOfAFlaggedChild_data()
    {
        QTest::addColumn<QJsonObject>("member");
        QTest::addColumn<QString>("reason");
        // An Undefined argument leaves its key out, which lets a row tell an absent value from a
        // sent 0.
        const auto member = [](QJsonValue total, QJsonValue attempts, QJsonValue days) {
            QJsonObject record;
            if (!total.isUndefined())
                record.insert(QStringLiteral("chapters_total"), total);
            if (!attempts.isUndefined())
                record.insert(QStringLiteral("quiz_attempts"), attempts);
            if (!days.isUndefined())
                record.insert(QStringLiteral("days_since_quiz"), days);
            return record;
        };
        const QJsonValue none(QJsonValue::Undefined);
        // Two reasons are joined with a middle dot. The 30 days are not mentioned, because without
        // any attempt there is no last quiz to count from.
        QTest::newRow("no chapters, no quiz")
            << member(0, 0, 30) << "nu are capitole alocate · n-a dat încă niciun quiz";
        // Absent numbers read as 0, so an empty record gives the same text as explicit zeros.
        QTest::newRow("nothing sent")
            << member(none, none, none) << "nu are capitole alocate · n-a dat încă niciun quiz";
        // The limit lies between these two rows: 13 days give no reason, 14 days give one.
        QTest::newRow("3 quizzes, 13 days") << member(5, 3, 13) << "";
        QTest::newRow("3 quizzes, 14 days") << member(5, 3, 14) << "niciun quiz de 14 zile";
        // JSON numbers are doubles, and the text must not show a decimal part.
        QTest::newRow("14.0 days prints whole") << member(5, 3, 14.0) << "niciun quiz de 14 zile";
        QTest::newRow("no quiz: days do not count")
            << member(5, 0, 40) << "n-a dat încă niciun quiz";
        QTest::newRow("no chapters and quiet for long")
            << member(0, 2, 20) << "nu are capitole alocate · niciun quiz de 20 zile";
        // Absent days read as 0, which is below the limit, so no reason is given.
        QTest::newRow("days absent") << member(5, 2, none) << "";
    }

    void reasonOfAFlaggedChild()
    {
        QFETCH(QJsonObject, member);
        QFETCH(QString, reason);
        // The qualifier is needed because the local variable from QFETCH hides the function of the
        // same name.
        QCOMPARE(velmora::reason(TeamMember::fromJson(member)), reason);
    }

    void journalTitle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        // Only the first word of the name goes into the title.
        QTest::newRow("three words") << "Ana Maria Ionescu"
                                     << "Jurnal — Ana";
        QTest::newRow("one word") << "Iosif"
                                  << "Jurnal — Iosif";
        // An empty name is accepted and leaves the title ending in its separator and a space.
        QTest::newRow("no name") << ""
                                 << "Jurnal — ";
    }

    void journalTitle()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        // Unqualified, the name would find this test method and not the function under test.
        QCOMPARE(velmora::journalTitle(name), title);
    }

    void noTeamsMessage_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("message");
        const QString fallback = QStringLiteral("Nu ești trecut ca instructor la nicio echipă.");
        QTest::newRow("hint") << QJsonObject{{QStringLiteral("hint"), QStringLiteral("Cere-i.")}}
                              << "Cere-i.";
        QTest::newRow("no hint") << QJsonObject{} << fallback;
        QTest::newRow("null hint")
            << QJsonObject{{QStringLiteral("hint"), QJsonValue()}} << fallback;
        // A hint of spaces alone counts as no hint, otherwise the screen would show an empty
        // message.
        QTest::newRow("blank hint")
            << QJsonObject{{QStringLiteral("hint"), QStringLiteral(" ")}} << fallback;
    }

    void noTeamsMessage()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, message);
        QCOMPARE(velmora::noTeamsMessage(TeamProgress::fromJson(data).hint), message);
    }
};

QTEST_MAIN(TeamProgressTest)
#include "test_team_progress.moc"
