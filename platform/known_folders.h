#pragma once

#include <QString>

namespace velmora {

class KnownFolders
{
public:
    virtual ~KnownFolders() = default;

    // Per-user folder for the application's own files (the browser's data, the ring sound).
    virtual QString applicationSupport() const = 0;
    virtual QString temporary() const = 0;
};

} // namespace velmora
