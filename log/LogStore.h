#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace korvel {

// An open file holding log text, closed when its last owner lets go. Reads use
// pread, so any thread may read while another appends to the file.
class LogTextFile {
  public:
    explicit LogTextFile(int fd) : fd_(fd) {}
    ~LogTextFile();
    LogTextFile(const LogTextFile&) = delete;
    LogTextFile& operator=(const LogTextFile&) = delete;

    int fd() const { return fd_; }
    // Reads exactly size bytes at offset; false on an error or a file that ends early.
    bool read(qint64 offset, char* out, qint64 size) const;

  private:
    int fd_;
};

// Log text kept in memory: the bytes at text offsets [base, base + size).
struct LogTextChunk {
    LogTextChunk(qint64 base, qsizetype capacity);

    qint64 base = 0;
    std::unique_ptr<char[]> data;
    qsizetype capacity = 0;
    qsizetype size = 0;
};

// Start offsets of up to kLinesPerBlock consecutive lines, 32 bits each,
// relative to the 64-bit text offset of the block's first line. A sealed block
// (full, never changed again) usually has them in the index file instead.
struct LogIndexBlock {
    qint64 base = 0;
    qint64 firstLine = 0;
    qint64 indexOffset = -1; // where the starts are in the index file; -1: in starts
    qint64 count = 0;        // lines of a block whose starts are in the index file
    std::vector<quint32> starts;

    bool inIndexFile() const { return indexOffset >= 0; }
    qint64 size() const { return inIndexFile() ? count : qint64(starts.size()); }
};

using LogIndexStarts = std::shared_ptr<const std::vector<quint32>>;

// A few cached pieces of a file, each under the offset it was read from; a miss takes
// the slot used least recently.
template <typename Value, size_t Count> class RecentSlots {
  public:
    struct Slot {
        qint64 offset = -1;
        Value value{};
        quint64 used = 0;
    };
    // The slot holding offset, marked as just used; null when none does.
    Slot* find(qint64 offset) {
        for (Slot& s : slots_) {
            if (s.offset == offset) {
                s.used = ++clock_;
                return &s;
            }
        }
        return nullptr;
    }
    // The slot to read offset into: its own if it has one, else the least recently used.
    Slot& take(qint64 offset) {
        Slot* s = find(offset);
        if (!s)
            s = &*std::min_element(slots_.begin(), slots_.end(),
                                   [](const Slot& a, const Slot& b) { return a.used < b.used; });
        s->offset = offset;
        s->used = ++clock_;
        return *s;
    }
    std::array<Slot, Count>& all() { return slots_; }
    const std::array<Slot, Count>& all() const { return slots_; }

  private:
    std::array<Slot, Count> slots_;
    quint64 clock_ = 0;
};

// The file holding the starts of sealed index blocks, closed when its last owner
// lets go. Blocks are read back through a small cache shared by the store and its
// snapshots; any thread may read.
class LogIndexFile {
  public:
    static constexpr int kCachedBlocks = 8;

    explicit LogIndexFile(int fd) : file_(fd) {}

    int fd() const { return file_.fd(); }
    // The count starts stored at offset; null on a read error (errno says why).
    LogIndexStarts load(qint64 offset, qint64 count) const;
    qint64 allocatedBytes() const;

  private:
    LogTextFile file_;
    mutable std::mutex mutex_;
    mutable RecentSlots<LogIndexStarts, kCachedBlocks> cache_;
};

// The text and index of a log. Text offsets [0, fileBytes) are in the file, the
// rest in memory chunks that follow each other without gaps. Every line is kept
// followed by its line end (CR LF for appended lines; an opened file keeps its
// own), so the text of a live log is itself in the saved-log format. Only the
// last index block and the last chunk ever change, and only in the live store.
struct LogLines {
    std::shared_ptr<const LogTextFile> file;
    qint64 fileBytes = 0;
    std::vector<std::shared_ptr<LogTextChunk>> chunks;
    std::vector<std::shared_ptr<LogIndexBlock>> blocks;
    std::shared_ptr<const LogIndexFile> index;
    qint64 lineCount = 0; // lines held (a line index counts from the first of them)
    qint64 dropped = 0;   // lines dropped from the front: block firstLine counts them too
    qint64 end = 0;       // text offset just past the last line end
    // A line before the held ones once lines were dropped: the note that says so.
    QByteArray head;

    // The starts of block i, from memory or the index file; null on a read error.
    LogIndexStarts starts(size_t i) const;
    // Text offsets of line i: [begin, end) with its line end; {-1, -1} on a read error.
    std::pair<qint64, qint64> span(qint64 i) const;
    // Reads text bytes straight from the file and the chunks; false on a read error.
    bool read(qint64 offset, char* out, qint64 size) const;
};

// A line's text without its line end: one LF, then one CR before it, are dropped.
QByteArrayView withoutLineEnd(QByteArrayView stored);

// Calls f for each of the lines first..last (inclusive) in order, reading the
// text in large blocks. Stops when f answers false. Returns false on a read error.
using LineVisitor = std::function<bool(QByteArrayView line)>;
bool forEachLine(const LogLines& lines, qint64 first, qint64 last, const LineVisitor& f);

// An immutable copy of the log at one moment: sealed index blocks and chunks are
// shared, the open ones copied, and the files stay open while the snapshot lives,
// even after a Clear. Safe to read from another thread.
class LogSnapshot {
  public:
    qint64 lineCount() const { return lines_.lineCount + (lines_.head.isEmpty() ? 0 : 1); }
    // Calls f with every line in order; returns an empty string, or why reading failed.
    QString forEachLine(const LineVisitor& f) const;

  private:
    friend class LogStore;
    LogLines lines_;
};

// The receive log's lines. Text goes to a spill file of its own (unlinked, in the
// user's cache folder), written in buffered blocks; the newest bytes wait in a
// small in-memory tail. The line index goes to a second spill file one sealed
// block at a time, so memory holds a few bytes per 4096 lines and a few small
// buffers, however long the session. If the spill file cannot be created or a
// write fails, lines are kept in memory from then on and spillError() says why;
// if the index file fails, index blocks stay in memory (4 bytes per line).
//
// The store may be bounded (setBounds): past a size, or when its file system runs short
// of free space, the oldest lines leave it a block of kLinesPerBlock at a time, their
// disk space is freed (holes punched in the spill files once no snapshot reads them),
// and the first line says how many lines went.
class LogStore {
  public:
    static constexpr qsizetype kDefaultChunkSize = 64 * 1024;
    static constexpr qsizetype kLinesPerBlock = 4096;
    static constexpr qint64 kDefaultMaxMB = 2048;
    static constexpr qint64 kMaxMB = qint64(16) << 20; // 16 TB, as the journal's cap
    // Free space kept on the spill files' file system: 1 GB, or 5 % of a smaller one.
    static constexpr qint64 kFreeFloorBytes = qint64(1) << 30;
    static constexpr int kFreeFloorPercent = 5;
    // Writes bytes to fd, as ::write does: bytes written, or -1 with errno set.
    using SpillWriter = std::function<qint64(int fd, const char* data, qint64 size)>;
    // Space on fd's file system: bytes available to the user and its whole size; false
    // when unknown (replaceable, to test a disk running full).
    using FreeSpace = std::function<bool(int fd, qint64* available, qint64* total)>;

    struct Bounds {
        qint64 maxBytes = 0;        // bytes of spill files the lines may hold; 0: no bound
        bool keepFreeSpace = false; // also drop lines while the file system is below its floor
        bool journalKeeps = true;   // the note says the session journal still has the lines
        FreeSpace freeSpace;        // empty: fstatvfs
    };

    // chunkSize: size of the in-memory tail written to the spill file at once.
    explicit LogStore(qsizetype chunkSize = kDefaultChunkSize);
    // A copy would share the open tail; a store is moved, never copied.
    LogStore(const LogStore&) = delete;
    LogStore& operator=(const LogStore&) = delete;
    LogStore(LogStore&&) = default;
    LogStore& operator=(LogStore&&) = default;
    ~LogStore() = default;

    // Indexes an existing log file (lines end with LF or CR LF; the empty line
    // that closes a saved log is not a line). Returns nothing and sets error when
    // the file cannot be read, or when cancel becomes true.
    static std::optional<LogStore> fromFile(const QString& path, QString* error,
                                            const std::atomic_bool* cancel = nullptr);

    // Appends one line made of the given parts, joined without separators.
    void append(std::initializer_list<QByteArrayView> parts);
    void clear();

    qint64 lineCount() const { return lines_.lineCount + headLines(); }
    // The bytes of line i, without its line end.
    QByteArray line(qint64 i) const;
    // At most maxBytes of the start of line i; its whole length (without the line
    // end) goes to length. Reads no more than that of a long line.
    QByteArray lineHead(qint64 i, qint64 maxBytes, qint64* length) const;
    // Text bytes of lines first..last with one line break between lines.
    qint64 textBytes(qint64 first, qint64 last) const;
    // Calls f for the lines first..last; false on a read error.
    bool forEachLine(qint64 first, qint64 last, const LineVisitor& f) const;

    LogSnapshot snapshot() const;

    // Folder the spill file is created in; empty: the user's cache folder.
    void setSpillFolder(const QString& folder) { spillFolder_ = folder; }
    const QString& spillFolder() const { return spillFolder_; }
    // Replaces the writes to the spill file (to test failing disks).
    void setSpillWriter(SpillWriter writer) { writer_ = std::move(writer); }
    const SpillWriter& spillWriter() const { return writer_; }
    // Bounds the store; applies them at once (lines may be dropped here).
    void setBounds(Bounds bounds);
    const Bounds& bounds() const { return bounds_; }
    // The size setting Log/MaxViewMB in bytes: a whole number of megabytes from 1 to kMaxMB;
    // anything else gives the default, and problem says so (unset: silently).
    static qint64 maxBytesFromSetting(const QVariant& megabytes, QString* problem);
    // Lines dropped from the front since the store was made or cleared.
    qint64 droppedLines() const { return lines_.dropped; }
    // How far the indices of the lines held moved down since the last call (lines dropped,
    // less the note line put first), and the note for a status line ("" when none).
    qint64 takeShift() { return std::exchange(shift_, 0); }
    const QString& dropNote() const { return dropNote_; }
    // Bytes the lines take in the spill files (text and index) and their allocated size on disk.
    qint64 storedBytes() const;
    qint64 diskBytes() const;

    // Why lines are held in memory instead of the spill file; empty while it works.
    const QString& spillError() const { return spillError_; }
    // Path of the file the lines are read from when it is an opened log, else empty.
    const QString& openedPath() const { return openedPath_; }

    // Bytes of text stored, line ends included; bytes of it in memory; bytes of
    // memory the store has allocated for text, index, cache and bookkeeping.
    qint64 textBytes() const { return lines_.end; }
    qint64 memoryTextBytes() const { return lines_.end - lines_.fileBytes; }
    qint64 allocatedBytes() const;

  private:
    // Reads through a few cached 64 KiB windows of the file.
    class ReadCache {
      public:
        bool read(const LogLines& lines, qint64 offset, char* out, qint64 size);
        void clear();
        qint64 allocatedBytes() const;

      private:
        RecentSlots<QByteArray, 4> windows_;
    };

    // Adds the start of the next line; a block that fills up goes to the index file.
    void addLine(qint64 offset);
    void sealLastBlock();
    LogTextChunk& chunkFor(qsizetype bytes);
    bool flushTail();
    void startSpill();
    void failSpill(const QString& reason);
    qint64 headLines() const { return lines_.head.isEmpty() ? 0 : 1; }
    bool ownsText() const { return openedPath_.isEmpty(); }
    void enforceBounds();
    void dropFront(qint64 bytes, const QString& reason);
    void freeDropped();

    qsizetype chunkSize_;
    LogLines lines_;
    bool spilling_ = true;      // the tail still goes to the file
    bool indexSpilling_ = true; // sealed index blocks still go to the index file
    qint64 indexBytes_ = 0;
    QString spillFolder_;
    QString spillError_;
    QString openedPath_;
    SpillWriter writer_;
    Bounds bounds_;
    bool sealed_ = false;   // a block was sealed since the bounds were looked at
    qint64 shift_ = 0;      // see takeShift
    QString dropNote_;      // the note of the last drop
    qint64 textFreed_ = 0;  // spill text before this offset is punched out
    qint64 indexFreed_ = 0; // index bytes before this offset are punched out
    mutable ReadCache cache_;
};

} // namespace korvel
