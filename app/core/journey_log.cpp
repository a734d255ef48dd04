/*
 * Defines both logging categories, which by default stay silent below warning level.
 */
#include "journey_log.h"

Q_LOGGING_CATEGORY(journeyLog, "velmora.journey", QtWarningMsg)
Q_LOGGING_CATEGORY(startupStepsLog, "velmora.startup", QtWarningMsg)
