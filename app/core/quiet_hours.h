#pragma once

#include <QString>
#include <QTime>

namespace velmora {

class Preferences;

// The hours in which an Arena call only notifies instead of ringing, as the user set them
// (minutes after midnight; the span may run over midnight).
struct QuietHours
{
    static inline const QString kOnKey = QStringLiteral("arena_quiet_on");
    static inline const QString kFromKey = QStringLiteral("arena_quiet_from");
    static inline const QString kToKey = QStringLiteral("arena_quiet_to");

    bool on = false;
    int from = 21 * 60;
    int to = 8 * 60;

    static QuietHours read(const Preferences &preferences);
    // Writes the switch, then the start, then the end.
    void save(Preferences &preferences) const;
    // Whether a call at that time only notifies; equal ends cover the whole day.
    bool covers(QTime time) const;
};

// Minutes after midnight as "HH:MM".
QString clockText(int minutes);

// The one-line summary of the call settings: "Liniște 21:00–08:00" or "Sună oricând", and the
// set-up warning when the device still needs it.
QString callsSummary(const QuietHours &quiet, bool needsSetup);

} // namespace velmora
