#pragma once
// Decoders of the message families; each is listed in the key table.

namespace korvel {
class TDecoder;
} // namespace korvel
