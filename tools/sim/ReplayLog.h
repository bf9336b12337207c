// A saved receive log ("HH:MM:SS.mmm  text" lines) turned back into the lines
// the tracker sent, with the pause before each.
#pragma once

#include <QByteArray>
#include <QList>

namespace korvel {

struct ReplayLine {
    int delayMs = 0;  // since the previous line (0 for the first)
    QByteArray bytes; // the text followed by CR LF
};

// Lines without a valid stamp are skipped; a stamp earlier than the one before
// counts as the next day.
QList<ReplayLine> parseReplayLog(const QByteArray& file);

} // namespace korvel
