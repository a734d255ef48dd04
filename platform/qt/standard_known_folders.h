/*
 * Answers folder queries through the KnownFolders interface and holds no state.
 */
#pragma once

#include "platform/known_folders.h"

namespace velmora {

class StandardKnownFolders final : public KnownFolders
{
public:
    QString applicationSupport() const override;
    QString temporary() const override;
};

} // namespace velmora
