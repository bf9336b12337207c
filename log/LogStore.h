#pragma once

#include <QByteArrayView>

#include <memory>
#include <vector>

// Compact line storage for the receive log: the bytes of all lines packed into
// fixed-size chunks with one 32-bit start offset per line. A line never spans
// two chunks; a line longer than the chunk size gets a chunk of its own.
// Once a chunk is full it is sealed and never changed again, so a snapshot can
// share it with a writer thread without copying.
struct TLogChunk {
    explicit TLogChunk(qsizetype capacity);

    std::unique_ptr<char[]> data;
    qsizetype capacity = 0;
    qsizetype size = 0;
    std::vector<quint32> starts; // start offset of each line; a line ends where the next starts

    qsizetype LineCount() const { return qsizetype(starts.size()); }
    QByteArrayView Line(qsizetype i) const;
};

// An immutable copy of the log at one moment: the sealed chunks are shared, the
// open one is copied. Safe to read from another thread.
class TLogSnapshot {
  public:
    qsizetype LineCount() const { return lineCount_; }
    const std::vector<std::shared_ptr<const TLogChunk>>& Chunks() const { return chunks_; }

  private:
    friend class TLogStore;
    std::vector<std::shared_ptr<const TLogChunk>> chunks_;
    qsizetype lineCount_ = 0;
};

class TLogStore {
  public:
    static constexpr qsizetype kDefaultChunkSize = 64 * 1024;

    explicit TLogStore(qsizetype chunkSize = kDefaultChunkSize);

    // Appends one line made of the given parts, joined without separators.
    void Append(std::initializer_list<QByteArrayView> parts);
    void Clear();

    qsizetype LineCount() const { return lineCount_; }
    // The bytes of line i; valid until the next Clear.
    QByteArrayView Line(qsizetype i) const;

    TLogSnapshot Snapshot() const;

    // Bytes of line text held, and bytes of memory the store has allocated for
    // text, index and bookkeeping together.
    qsizetype TextBytes() const { return textBytes_; }
    qsizetype AllocatedBytes() const;

  private:
    TLogChunk& ChunkFor(qsizetype bytes);

    qsizetype chunkSize_;
    std::vector<std::shared_ptr<TLogChunk>> chunks_;
    std::vector<qsizetype> firstLine_; // index of the first line of each chunk
    qsizetype lineCount_ = 0;
    qsizetype textBytes_ = 0;
};
