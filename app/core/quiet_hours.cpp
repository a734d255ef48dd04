#include "quiet_hours.h"

#include "platform/preferences.h"

namespace velmora {

QuietHours QuietHours::read(const Preferences &preferences)
{
    QuietHours quiet;
    quiet.on = preferences.boolean(kOnKey).value_or(false);
    quiet.from = int(preferences.integer(kFromKey).value_or(quiet.from));
    quiet.to = int(preferences.integer(kToKey).value_or(quiet.to));
    return quiet;
}

void QuietHours::save(Preferences &preferences) const
{
    preferences.setBoolean(kOnKey, on);
    preferences.setInteger(kFromKey, from);
    preferences.setInteger(kToKey, to);
}

bool QuietHours::covers(QTime time) const
{
    if (!on)
        return false;
    const int minute = time.hour() * 60 + time.minute();
    if (from == to)
        return true;
    if (from < to)
        return from <= minute && minute < to;
    return minute >= from || minute < to;
}

QString clockText(int minutes)
{
    const auto twoDigits = [](int value) { return QString::number(value).rightJustified(2, u'0'); };
    return twoDigits(minutes / 60) + u':' + twoDigits(minutes % 60);
}

QString callsSummary(const QuietHours &quiet, bool needsSetup)
{
    QStringList parts;
    parts.append(quiet.on ? QStringLiteral("Liniște ") + clockText(quiet.from) + u'–' +
                                clockText(quiet.to)
                          : QStringLiteral("Sună oricând"));
    if (needsSetup)
        parts.append(QStringLiteral("⚠️ setări de făcut ca să sune cu telefonul blocat"));
    return parts.join(QStringLiteral(" · "));
}

} // namespace velmora
