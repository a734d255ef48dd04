#pragma once

#include <QDateTime>
#include <QString>

class QWidget;

namespace velmora {

struct ChapterProgress;
struct ChildSummary;

// A linked child's summary for a parent or a member of staff: who, team, progress, three small
// figures, the last quiz and the chapters; not tappable.
QWidget *childCard(const ChildSummary &child, const QDateTime &now);

// A chapter's tag on that card: "Daniel 3 · ✓" or "Daniel 3 · 60%".
QString chapterTagText(const ChapterProgress &chapter);

} // namespace velmora
