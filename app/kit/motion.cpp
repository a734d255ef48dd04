#include "motion.h"

#include <QApplication>

namespace velmora {

namespace {
std::optional<bool> g_override;
}

bool Motion::reduced()
{
    if (g_override)
        return *g_override;
#ifdef Q_OS_WIN
    // Qt reads the system's switch for interface animations into its general UI effect.
    return !QApplication::isEffectEnabled(Qt::UI_General);
#else
    // There is no standard signal here, and Qt's generic theme reports every effect as off.
    return false;
#endif
}

void Motion::setReducedOverride(std::optional<bool> reduced)
{
    g_override = reduced;
}

} // namespace velmora
