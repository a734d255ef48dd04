#pragma once

// The shared visual elements and formatters, in one include for the screens.
#include "elements/action_card.h"
#include "elements/empty_state.h"
#include "elements/formatters.h"
#include "elements/glass_card.h"
#include "elements/live_dot.h"
#include "elements/progress_ring.h"
#include "elements/section_title.h"
#include "elements/slim_bar.h"
#include "elements/stat_tile.h"
#include "elements/user_avatar.h"
