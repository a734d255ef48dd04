#include "role_helper.h"

#include <QStringList>

namespace velmora::RoleHelper {

AppProfile profileFor(const QString &role)
{
    static const QStringList staffRoles{
        QStringLiteral("TEAM_LEADER"), QStringLiteral("INSTRUCTOR"),
        QStringLiteral("COACH"),       QStringLiteral("PASTOR"),
        QStringLiteral("DIRECTOR"),    QStringLiteral("NATIONAL_DIRECTOR"),
        QStringLiteral("ADMIN"),
    };
    const QString upper = role.toUpper();
    if (upper == QLatin1String("PARENT"))
        return AppProfile::parent;
    if (staffRoles.contains(upper))
        return AppProfile::staff;
    return AppProfile::pathfinder;
}

QList<RootTab> tabsFor(AppProfile profile)
{
    switch (profile) {
    case AppProfile::staff:
        return {RootTab::home, RootTab::team, RootTab::arena, RootTab::notifications};
    case AppProfile::parent:
        return {RootTab::home, RootTab::notifications};
    case AppProfile::pathfinder:
        break;
    }
    return {RootTab::home, RootTab::quiz, RootTab::arena, RootTab::notifications};
}

} // namespace velmora::RoleHelper
