#pragma once

#include <QByteArrayView>

#include <memory>
#include <vector>

namespace korvel {

// Compact line storage for the receive log: the bytes of all lines packed into
// fixed-size chunks with one 32-bit start offset per line. A line never spans
// two chunks; a line longer than the chunk size gets a chunk of its own.
// Once a chunk is full it is sealed and never changed again, so a snapshot can
// share it with a writer thread without copying.
struct LogChunk {
    explicit LogChunk(qsizetype capacity);

    std::unique_ptr<char[]> data;
    qsizetype capacity = 0;
    qsizetype size = 0;
    std::vector<quint32> starts; // start offset of each line; a line ends where the next starts

    qsizetype lineCount() const { return qsizetype(starts.size()); }
    QByteArrayView line(qsizetype i) const;
};

// An immutable copy of the log at one moment: the sealed chunks are shared, the
// open one is copied. Safe to read from another thread.
class LogSnapshot {
  public:
    qsizetype lineCount() const { return lineCount_; }
    const std::vector<std::shared_ptr<const LogChunk>>& chunks() const { return chunks_; }

  private:
    friend class LogStore;
    std::vector<std::shared_ptr<const LogChunk>> chunks_;
    qsizetype lineCount_ = 0;
};

class LogStore {
  public:
    static constexpr qsizetype kDefaultChunkSize = 64 * 1024;

    explicit LogStore(qsizetype chunkSize = kDefaultChunkSize);

    // Appends one line made of the given parts, joined without separators.
    void append(std::initializer_list<QByteArrayView> parts);
    void clear();

    qsizetype lineCount() const { return lineCount_; }
    // The bytes of line i; valid until the next Clear.
    QByteArrayView line(qsizetype i) const;

    LogSnapshot snapshot() const;

    // Bytes of line text held, and bytes of memory the store has allocated for
    // text, index and bookkeeping together.
    qsizetype textBytes() const { return textBytes_; }
    qsizetype allocatedBytes() const;

  private:
    LogChunk& chunkFor(qsizetype bytes);

    qsizetype chunkSize_;
    std::vector<std::shared_ptr<LogChunk>> chunks_;
    std::vector<qsizetype> firstLine_; // index of the first line of each chunk
    qsizetype lineCount_ = 0;
    qsizetype textBytes_ = 0;
};

} // namespace korvel
