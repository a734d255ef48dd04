#pragma once

class QWidget;

namespace velmora {

// Writes `milestone` to the journey trace once `widget` has next been painted, when the frame is
// out rather than when it starts. A second call before that paint adds nothing.
void traceNextPaint(QWidget *widget, const char *milestone);

} // namespace velmora
