#pragma once
// Reading a saved receive log ("HH:MM:SS.mmm  text" lines) or a raw capture (the
// tracker's lines as they came) back, one line at a time. The one reader behind
// korvel-sim --replay, korvel-dump and the window's replay.
//
// Line ends: when a line feed occurs in the first kProbeBytes of the input, a line
// ends at each line feed (a carriage return right before it belongs to the line
// end; any other carriage return stays in the text, as the tracker sent it).
// Otherwise the input is taken for one with carriage returns alone as line ends,
// and CR, LF and CR LF all end a line. The last line may lack a line end.
//
// A line whose text is longer than kMaxPacketBytes (which the receive path never
// hands over, so no saved log of this program holds one) is cut into pieces of that
// size, as the serial component cuts a line that fills its receive buffer: every
// piece but the last is a line of its own without a line end. Memory stays bounded
// whatever the input, an endless one without line ends included.

#include "core/Limits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class QIODevice;

namespace korvel {

struct SavedLogLine {
    QByteArray text;   // the line without its stamp and line end
    QByteArray ending; // "\r\n", "\n", "\r", or empty for a last line without one
    int stampMs = -1;  // milliseconds since midnight of the line's stamp; -1 without one
    // Since the previous stamped line, taken modulo a day (a log that runs over
    // midnight); 0 for the first stamped line and for lines without a stamp.
    int delayMs = 0;
    // The line went on past kMaxPacketBytes of text: the rest follows as the next line.
    bool cut = false;

    bool hasStamp() const { return stampMs >= 0; }
    // The line as the serial component hands a packet over: the text with its line
    // end, which always ends in a line feed (a missing one is added, a lone CR
    // becomes CR LF). A cut piece goes as it is, like a full receive buffer.
    QByteArray packet() const;
};

// Milliseconds since midnight of a saved-log stamp "HH:MM:SS.mmm  " (a valid time
// followed by two spaces) at the start of `line`; -1 when it has none.
int savedLogStamp(QByteArrayView line);

inline constexpr int kSavedLogStampLength = 14; // stamp and the two spaces
inline constexpr int kMsPerDay = 24 * 3600 * 1000;

class SavedLogReader {
  public:
    static constexpr qsizetype kProbeBytes = 64 * 1024;

    // Reads from the device's current position; the device stays the caller's and
    // must outlive the reader. Only a small window of the input is held at a time.
    explicit SavedLogReader(QIODevice& device);

    // The next line; false at the end of the input or on a read error.
    bool next(SavedLogLine& line);
    // Lines returned so far.
    qint64 lineNumber() const { return lineNumber_; }
    // Empty unless reading failed.
    const QString& errorString() const { return error_; }

  private:
    enum class Ends { Unknown, LineFeed, AnyBreak };
    bool fill(qsizetype atLeast);
    void decideEnds();

    QIODevice& device_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool eof_ = false;
    Ends ends_ = Ends::Unknown;
    bool continuation_ = false; // the next line is the rest of a cut one
    int previousStamp_ = -1;
    qint64 lineNumber_ = 0;
    QString error_;
};

// Every line of an input held in memory.
QList<SavedLogLine> parseSavedLog(const QByteArray& data);

// How much of a file's start notLogReason() wants to see.
inline constexpr qsizetype kLogCheckBytes = 64 * 1024;
// Why bytes from a file's start cannot be a receive log or a capture (tracker text is
// Windows-1251 lines): NUL bytes, or many control bytes no line holds, as in a picture or
// an archive. Empty when they may be one.
QString notLogReason(QByteArrayView head);

} // namespace korvel
