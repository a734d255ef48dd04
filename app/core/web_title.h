#pragma once

#include <QString>

#include <optional>

namespace velmora {

// An Arena page's title as the title bar shows it: "Arena — Sala 3 — host" becomes "Sala 3".
// Nothing when what is left is empty or is really an address.
std::optional<QString> cleanArenaTitle(const QString &title, const QString &platformHost);

} // namespace velmora
