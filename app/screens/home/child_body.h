#pragma once

#include "home_parts.h"

namespace velmora {

struct Dashboard;

// The child's body of the home page: progress, chapters, what to do today, quiz figures, links.
QList<QWidget *> pathfinderBody(const Dashboard &data, const HomeActions &actions);

} // namespace velmora
