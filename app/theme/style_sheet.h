#pragma once

#include "brand.h"

#include <QString>

namespace velmora {

// The style sheet of the standard controls, built from the palette constants.
QString brandStyleSheet(const ColorScheme &colors);

// A colour as a style-sheet value, with its opacity.
QString cssColor(const QColor &color);

} // namespace velmora
