#pragma once

// The shared visual elements and formatters, in one include for the screens.
#include "action_card.h"
#include "empty_state.h"
#include "formatters.h"
#include "glass_card.h"
#include "live_dot.h"
#include "progress_ring.h"
#include "section_title.h"
#include "slim_bar.h"
#include "stat_tile.h"
#include "user_avatar.h"
