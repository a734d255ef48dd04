#pragma once

#include <QLoggingCategory>

// Off unless asked for (QT_LOGGING_RULES="velmora.startup.debug=true"): the start-up
// benchmark and the process tests read it.
Q_DECLARE_LOGGING_CATEGORY(startupLog)
