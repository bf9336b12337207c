// Feeds arbitrary bytes, cut at a point the input chooses, through the telnet side of a
// network port, and checks what the server cannot make it do: more data out than came in,
// data that differs when the same bytes come whole, or a reply to every repeat (a loop).

#include "serial/TelnetCodec.h"

#include <cstdint>
#include <cstdlib>

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto* wire = reinterpret_cast<const char*>(data + 1);
    const qint64 length = qint64(size - 1);
    const qint64 cut = length == 0 ? 0 : data[0] % (length + 1);

    TelnetCodec whole;
    QByteArray wholeData, wholeReplies;
    whole.decode(wire, length, wholeData, wholeReplies);

    TelnetCodec pieces;
    QByteArray pieceData, pieceReplies;
    pieces.decode(wire, cut, pieceData, pieceReplies);
    pieces.decode(wire + cut, length - cut, pieceData, pieceReplies);

    if (wholeData.size() > length) std::abort();
    if (wholeData != pieceData || wholeReplies != pieceReplies) std::abort();
    // Each option is answered at most once per direction: three bytes a reply, 2 x 256 options.
    if (wholeReplies.size() > 3 * 512) std::abort();
    // What goes out escaped comes back as it was.
    const QByteArray escaped = TelnetCodec::escape(wire, length);
    TelnetCodec back;
    QByteArray backData, backReplies;
    back.decode(escaped.constData(), escaped.size(), backData, backReplies);
    if (backData != QByteArray(wire, length) || !backReplies.isEmpty()) std::abort();
    return 0;
}
