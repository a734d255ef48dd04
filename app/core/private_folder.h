#pragma once

#include <QString>

namespace velmora {

// A folder of this user's alone under `base`, a folder that every user may write to (the
// temporary folder). On Unix its name carries the user's id, it is made owner-only, and one of
// that name that someone else owns, or a link planted there, is never used: then the result is
// empty. Elsewhere `base` is the user's own (Windows' %TEMP%) and the folder is `name` as given.
QString privateFolder(const QString &base, const QString &name);

} // namespace velmora
