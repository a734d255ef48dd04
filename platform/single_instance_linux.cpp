/*
 * Builds the Linux single-instance object from the application id alone; the window title is
 * ignored.
 */
#include "single_instance.h"

#include "platform/linux/local_socket_single_instance.h"

namespace velmora {

std::unique_ptr<SingleInstance> makeSingleInstance(const QString &applicationId, const QString &)
{
    return std::make_unique<LocalSocketSingleInstance>(applicationId);
}

} // namespace velmora
