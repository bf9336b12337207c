#pragma once
// Bounds shared by the receive path and every reader of received text.

namespace korvel {

// The longest packet the serial component hands over: its receive buffer, which a
// line without its line feed fills and then goes out whole. It is also the longest
// text of a receive-log line, so a saved log never holds a longer one, and readers
// of saved logs and captures cut longer lines into pieces of this size.
inline constexpr int kMaxPacketBytes = 2048;

} // namespace korvel
