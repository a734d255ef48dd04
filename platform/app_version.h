/*
 * Supplies the program's version both as text and as an integer.
 */
#pragma once

#include <QString>

namespace velmora {

class AppVersion
{
public:
    virtual ~AppVersion() = default;

    virtual QString version() const = 0; // "2.0.8"
    virtual int buildNumber() const = 0; // 20008
};

} // namespace velmora
