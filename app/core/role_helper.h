#pragma once

#include <QList>
#include <QString>

namespace velmora {

// The three faces of the interface; the server's many roles fold into them.
enum class AppProfile
{
    pathfinder,
    staff,
    parent,
};

// The tabs of the root screen, in the order they are known.
enum class RootTab
{
    home,
    quiz,
    team,
    arena,
    notifications,
};

namespace RoleHelper {

// Case-insensitive; anything unknown, the empty role included, is a child.
AppProfile profileFor(const QString &role);

// The root screen's tabs for a profile, left to right.
QList<RootTab> tabsFor(AppProfile profile);

} // namespace RoleHelper

} // namespace velmora
