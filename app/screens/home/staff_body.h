#pragma once

#include "home_parts.h"

namespace velmora {

struct Dashboard;
struct TeamSummary;

// A staff member's body of the home page: own children, teams (grouped by club when the list
// mixes in other people's teams), administration, actions, clubs and links.
QList<QWidget *> staffBody(const Dashboard &data, const HomeActions &actions);

// One team with its progress; a tap opens the team's page.
QWidget *teamCard(const TeamSummary &team, const HomeActions &actions);

} // namespace velmora
