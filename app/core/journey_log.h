#pragma once

#include <QLoggingCategory>

// The milestones of a user's way through the application, for the end-to-end test and the
// benchmarks that drive the real program (QT_LOGGING_RULES="velmora.journey.debug=true"):
//   intro done (the page takes input) · sign-in pressed · home painted
//   web loaded <target> ok|failed · login shown
//   call polled · ring sound started|failed · ring painted <call id>
//   ring ended <call id> <status> · test call ended good|bad <the sentence shown>
Q_DECLARE_LOGGING_CATEGORY(journeyLog)

// The steps of the start-up sequence, in the host's start-up trace ("velmora.startup"; time them
// with %{time process} in QT_MESSAGE_PATTERN): window ready · session read · mounting.
Q_DECLARE_LOGGING_CATEGORY(startupStepsLog)
