#pragma once

class QLayout;

namespace velmora {

// Empties a layout whose items are being replaced: their widgets are hidden at once and deleted
// later, since a tap handler of the old content may still be on the stack.
void clearLayout(QLayout *layout);

} // namespace velmora
