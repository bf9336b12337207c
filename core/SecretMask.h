#pragma once
// The mask that stands for a SIM secret (a PIN or an access password) in received text that
// is kept: the receive log, the session journal and saved logs. Such text may come back
// through a replay or a script, so a value equal to the mask is never taken for a secret the
// technician meant, and never written to a tracker.

#include <QByteArrayView>
#include <QStringView>

namespace korvel {

inline constexpr QByteArrayView secretMask = "****";
inline constexpr QStringView secretMaskText = u"****";

} // namespace korvel
