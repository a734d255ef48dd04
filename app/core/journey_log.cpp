#include "journey_log.h"

Q_LOGGING_CATEGORY(journeyLog, "velmora.journey", QtWarningMsg)
