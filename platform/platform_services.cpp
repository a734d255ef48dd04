/*
 * Writes a failed registration and its reason to the debug output, unquoted.
 */
#include "platform_services.h"

#include <QDebug>

namespace velmora {

void ServiceRegistrar::report(const char *name, const QString &why) const
{
    qDebug().noquote() << "platform service" << name << "not registered:" << why;
}

} // namespace velmora
