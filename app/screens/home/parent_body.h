#pragma once

#include "home_parts.h"

namespace velmora {

struct Dashboard;

// A parent's body of the home page: one card per linked child, or how the link is made.
QList<QWidget *> parentBody(const Dashboard &data, const HomeActions &actions);

// The linked children under their heading, 12 apart; shared with the staff body.
QList<QWidget *> childrenSection(const Dashboard &data, const HomeActions &actions);

} // namespace velmora
