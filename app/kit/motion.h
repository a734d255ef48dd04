#pragma once

#include <optional>

namespace velmora {

// Whether the platform asks for animations to be left out.
class Motion
{
public:
    static bool reduced();
    // Tests and the gallery decide for themselves; nothing restores the platform's answer.
    static void setReducedOverride(std::optional<bool> reduced);
};

} // namespace velmora
