/*
 * Builds the Windows single-instance object, which takes the window title as well as the
 * application id.
 */
#include "single_instance.h"

#include "platform/qt/mutex_single_instance.h"

namespace velmora {

std::unique_ptr<SingleInstance> makeSingleInstance(const QString &applicationId,
                                                   const QString &windowTitle)
{
    return std::make_unique<MutexSingleInstance>(applicationId, windowTitle);
}

} // namespace velmora
