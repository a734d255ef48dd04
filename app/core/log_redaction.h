#pragma once

#include "velmora_core_export.h"

#include <QString>

namespace velmora {

// What a secret is replaced with, so that a reader sees that something was there.
inline constexpr QStringView kRedacted = u"[ascuns]";

// The text with every secret it may carry replaced by kRedacted: passwords, access and refresh
// tokens (as fields, bearer credentials and signed tokens), the one-time code of a sign-on
// address, call secrets, cookies and the password of an address. Everything else is kept as it
// was; redacting twice gives the same text. Safe to call from any thread.
VELMORA_CORE_EXPORT QString redactSecrets(const QString &text);

} // namespace velmora
