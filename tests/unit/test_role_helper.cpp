/*
 * Checks how RoleHelper turns a role text into an AppProfile, by a table of names, and a profile
 * into its list of root tabs. Both are plain static calls, so there is no setup and no shared
 * state.
 */
#include "core/role_helper.h"

#include <QTest>

using namespace velmora;

// Lets the enum travel through QVariant as a column of the test table. The macro must stand at
// global scope.
Q_DECLARE_METATYPE(AppProfile)

class RoleHelperTest : public QObject
{
    Q_OBJECT

private slots:
    void profileFor_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<AppProfile>("profile");
        QTest::newRow("child") << "PATHFINDER" << AppProfile::pathfinder;
        QTest::newRow("parent, mixed case") << "Parent" << AppProfile::parent;
        QTest::newRow("instructor, lower case") << "instructor" << AppProfile::staff;
        QTest::newRow("team leader") << "TEAM_LEADER" << AppProfile::staff;
        QTest::newRow("coach") << "coach" << AppProfile::staff;
        QTest::newRow("pastor") << "PASTOR" << AppProfile::staff;
        QTest::newRow("director") << "DIRECTOR" << AppProfile::staff;
        QTest::newRow("national director") << "national_director" << AppProfile::staff;
        QTest::newRow("admin") << "ADMIN" << AppProfile::staff;
        // A role that is not recognised, or is empty, falls back to the child's profile and not to
        // staff.
        QTest::newRow("unknown") << "GUEST" << AppProfile::pathfinder;
        QTest::newRow("empty") << "" << AppProfile::pathfinder;
        // Letter case is ignored, but blanks are not: the leading one makes this no match for
        // ADMIN.
        QTest::newRow("padded is not trimmed") << " ADMIN" << AppProfile::pathfinder;
    }

    void profileFor()
    {
        QFETCH(QString, role);
        QFETCH(AppProfile, profile);
        QCOMPARE(RoleHelper::profileFor(role), profile);
    }

    void tabsPerProfile()
    {
        using T = RootTab;
        // Comparing lists checks the order of the tabs as well as their presence.
        QCOMPARE(RoleHelper::tabsFor(AppProfile::pathfinder),
                 (QList<T>{T::home, T::quiz, T::arena, T::notifications}));
        QCOMPARE(RoleHelper::tabsFor(AppProfile::staff),
                 (QList<T>{T::home, T::team, T::arena, T::notifications}));
        QCOMPARE(RoleHelper::tabsFor(AppProfile::parent), (QList<T>{T::home, T::notifications}));
    }
};

QTEST_GUILESS_MAIN(RoleHelperTest)
#include "test_role_helper.moc"
