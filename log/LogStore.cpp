#include "log/LogStore.h"

#include "log/SavedLog.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace korvel {

namespace {

constexpr qint64 kMaxRelativeOffset = std::numeric_limits<quint32>::max();
constexpr qint64 kCacheWindow = 64 * 1024;
constexpr qint64 kReadBlock = 1 << 20; // text read at once when lines are walked in order
constexpr qint64 kScanBlock = 4 << 20; // file read at once while an opened file is indexed

// An unnamed file in folder (empty: the user's cache folder) for data of this run:
// nothing is left behind, whatever way the program ends. -1 with errno set on failure.
int createSpillFile(QString& folder) {
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::tempPath();
    }
    const QByteArray dir = QFile::encodeName(folder);
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
        // File systems without O_TMPFILE: a named file, removed at once.
        QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral("korvel-log-XXXXXX")));
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.constData());
    }
    return fd;
}

// Writes all of data through writer (or ::write); false on an error or a write of nothing.
bool writeAll(const LogStore::SpillWriter& writer, int fd, const char* data, qint64 size, int* error) {
    while (size > 0) {
        const qint64 n = writer ? writer(fd, data, size) : qint64(::write(fd, data, size_t(size)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Walks the line spans of a LogLines from a given line on, one index entry at a
// time, holding the starts of the block it is in.
class SpanCursor {
  public:
    SpanCursor(const LogLines& lines, qint64 line) : lines_(&lines) {
        const qint64 counted = line + lines.dropped; // block firstLine counts the dropped lines
        const auto it = std::upper_bound(lines.blocks.begin(), lines.blocks.end(), counted,
                                         [](qint64 l, const auto& b) { return l < b->firstLine; });
        block_ = size_t(it - lines.blocks.begin()) - 1;
        k_ = size_t(counted - lines.blocks[block_]->firstLine);
        starts_ = lines.starts(block_);
    }

    // {-1, -1} when the block's starts could not be read.
    std::pair<qint64, qint64> span() const {
        if (!starts_) return {-1, -1};
        const LogIndexBlock& b = *lines_->blocks[block_];
        const qint64 begin = b.base + (*starts_)[k_];
        qint64 end = lines_->end;
        if (k_ + 1 < starts_->size())
            end = b.base + (*starts_)[k_ + 1];
        else if (block_ + 1 < lines_->blocks.size())
            end = lines_->blocks[block_ + 1]->base;
        return {begin, end};
    }

    void next() {
        if (!starts_ || ++k_ < starts_->size()) return;
        ++block_;
        k_ = 0;
        starts_ = block_ < lines_->blocks.size() ? lines_->starts(block_) : nullptr;
    }

  private:
    const LogLines* lines_;
    size_t block_ = 0;
    size_t k_ = 0;
    LogIndexStarts starts_;
};

bool opensBlock(const LogLines& lines, qint64 offset) {
    const LogIndexBlock* block = lines.blocks.empty() ? nullptr : lines.blocks.back().get();
    return !block || block->size() >= LogStore::kLinesPerBlock || offset - block->base > kMaxRelativeOffset;
}

// Adds the start of the next line to an index, opening a new block when the last
// one is full or the offset no longer fits its 32 bits.
void addLineStart(LogLines& lines, qint64 offset) {
    LogIndexBlock* block = lines.blocks.empty() ? nullptr : lines.blocks.back().get();
    if (opensBlock(lines, offset)) {
        if (block) block->starts.shrink_to_fit();
        auto next = std::make_shared<LogIndexBlock>();
        next->base = offset;
        next->firstLine = lines.lineCount + lines.dropped;
        next->starts.reserve(size_t(LogStore::kLinesPerBlock));
        lines.blocks.push_back(std::move(next));
        block = lines.blocks.back().get();
    }
    block->starts.push_back(quint32(offset - block->base));
    ++lines.lineCount;
}

// Calls f with the position just past every LF in bytes. Compares 64 bytes at a
// time: a call per line (memchr) costs several times more on short lines.
template <class F> void forEachLineFeed(const char* bytes, qint64 size, F&& f) {
    qint64 i = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const auto mask16 = [&](qint64 at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        return quint64(quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))));
    };
    for (; i + 64 <= size; i += 64) {
        quint64 m = mask16(i) | mask16(i + 16) << 16 | mask16(i + 32) << 32 | mask16(i + 48) << 48;
        for (; m != 0; m &= m - 1)
            f(i + __builtin_ctzll(m) + 1);
    }
#endif
    for (; i < size; ++i)
        if (bytes[i] == '\n') f(i + 1);
}

} // namespace

LogTextFile::~LogTextFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool LogTextFile::read(qint64 offset, char* out, qint64 size) const {
    while (size > 0) {
        const ssize_t n = ::pread(fd_, out, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO; // the file is shorter than the log says
            return false;
        }
        out += n;
        offset += n;
        size -= n;
    }
    return true;
}

LogIndexStarts LogIndexFile::load(qint64 offset, qint64 count) const {
    const std::lock_guard lock(mutex_);
    if (auto* cached = cache_.find(offset)) return cached->value;
    auto starts = std::make_shared<std::vector<quint32>>(size_t(count));
    if (!file_.read(offset, reinterpret_cast<char*>(starts->data()), count * qint64(sizeof(quint32))))
        return nullptr;
    cache_.take(offset).value = starts;
    return starts;
}

qint64 LogIndexFile::allocatedBytes() const {
    const std::lock_guard lock(mutex_);
    qint64 bytes = qint64(sizeof(*this));
    for (const auto& e : cache_.all())
        if (e.value) bytes += qint64(e.value->capacity() * sizeof(quint32)) + 16;
    return bytes;
}

LogTextChunk::LogTextChunk(qint64 start, qsizetype bytes)
    : base(start), data(new char[size_t(bytes)]), capacity(bytes) {}

LogIndexStarts LogLines::starts(size_t i) const {
    const std::shared_ptr<LogIndexBlock>& b = blocks[i];
    if (!b->inIndexFile()) return LogIndexStarts(b, &b->starts);
    if (!index) {
        errno = EBADF;
        return nullptr;
    }
    return index->load(b->indexOffset, b->count);
}

std::pair<qint64, qint64> LogLines::span(qint64 i) const {
    Q_ASSERT(i >= 0 && i < lineCount);
    return SpanCursor(*this, i).span();
}

bool LogLines::read(qint64 offset, char* out, qint64 size) const {
    if (offset < 0 || size < 0 || offset + size > end) {
        errno = EINVAL;
        return false;
    }
    if (offset < fileBytes) {
        const qint64 n = std::min(size, fileBytes - offset);
        if (!file || !file->read(offset, out, n)) return false;
        offset += n;
        out += n;
        size -= n;
    }
    if (size == 0) return true;
    auto it = std::upper_bound(chunks.begin(), chunks.end(), offset,
                               [](qint64 o, const auto& c) { return o < c->base; });
    if (it == chunks.begin()) return false;
    for (--it; size > 0; ++it) {
        if (it == chunks.end()) return false;
        const LogTextChunk& c = **it;
        const qint64 at = offset - c.base;
        const qint64 n = std::min(size, c.size - at);
        if (at < 0 || n <= 0) return false;
        std::memcpy(out, c.data.get() + at, size_t(n));
        offset += n;
        out += n;
        size -= n;
    }
    return true;
}

QByteArrayView withoutLineEnd(QByteArrayView stored) {
    if (stored.endsWith('\n')) stored.chop(1);
    if (stored.endsWith('\r')) stored.chop(1);
    return stored;
}

bool forEachLine(const LogLines& lines, qint64 first, qint64 last, const LineVisitor& f) {
    first = std::max<qint64>(first, 0);
    last = std::min(last, lines.lineCount - 1);
    if (first > last) return true;
    QByteArray buffer;
    SpanCursor cursor(lines, first);
    for (qint64 i = first; i <= last;) {
        // Gathers the lines whose text fits one block (at least one line) and reads them at once.
        const auto [begin, firstEnd] = cursor.span();
        if (begin < 0) return false;
        SpanCursor scan = cursor;
        qint64 end = firstEnd;
        qint64 j = i;
        while (j < last) {
            SpanCursor ahead = scan;
            ahead.next();
            const qint64 nextEnd = ahead.span().second;
            if (nextEnd < 0) return false;
            if (nextEnd - begin > kReadBlock) break;
            scan = std::move(ahead);
            end = nextEnd;
            ++j;
        }
        buffer.resize(end - begin);
        if (!lines.read(begin, buffer.data(), end - begin)) return false;
        for (; i <= j; ++i, cursor.next()) {
            const auto [b, e] = cursor.span();
            if (b < 0) return false;
            if (!f(withoutLineEnd(QByteArrayView(buffer.constData() + (b - begin), e - b)))) return true;
        }
    }
    return true;
}

QString LogSnapshot::forEachLine(const LineVisitor& f) const {
    if (!lines_.head.isEmpty() && !f(lines_.head)) return {};
    if (korvel::forEachLine(lines_, 0, lines_.lineCount - 1, f)) return {};
    return QStringLiteral("Не удалось прочитать лог: %1").arg(qt_error_string(errno));
}

LogStore::LogStore(qsizetype chunkSize) : chunkSize_(std::max<qsizetype>(chunkSize, 1)) {}

std::optional<LogStore> LogStore::fromFile(const QString& path, QString* error,
                                           const std::atomic_bool* cancel) {
    const auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return std::nullopt;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(QStringLiteral("«%1»: %2").arg(path, qt_error_string(errno)));
    auto file = std::make_shared<LogTextFile>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(QStringLiteral("«%1»: %2").arg(path, qt_error_string(errno)));
    if (!S_ISREG(st.st_mode)) return fail(QStringLiteral("«%1» — не обычный файл").arg(path));
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // The size is fixed now: a journal segment still being written shows what it held at this moment.
    const qint64 size = st.st_size;
    LogStore store;
    store.spilling_ = false; // lines written later are kept in memory: the file is not ours
    store.openedPath_ = path;
    LogLines& lines = store.lines_;
    lines.file = file;
    lines.fileBytes = lines.end = size;
    lines.blocks.reserve(size_t(size / (40 * kLinesPerBlock) + 1));
    if (size > 0) store.addLine(0);
    std::unique_ptr<char[]> buffer(new char[size_t(std::min(size, kScanBlock) + 1)]);
    for (qint64 at = 0; at < size;) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return fail(QStringLiteral("Отменено"));
        const qint64 n = std::min(kScanBlock, size - at);
        if (!file->read(at, buffer.get(), n))
            return fail(QStringLiteral("«%1»: %2").arg(path, qt_error_string(errno)));
        LogIndexBlock* block = lines.blocks.back().get();
        forEachLineFeed(buffer.get(), n, [&](qint64 after) {
            const qint64 next = at + after;
            if (next >= size) return;
            if (qsizetype(block->starts.size()) < kLinesPerBlock &&
                next - block->base <= kMaxRelativeOffset) {
                block->starts.push_back(quint32(next - block->base));
                ++lines.lineCount;
            } else {
                store.addLine(next);
                block = lines.blocks.back().get();
            }
        });
        at += n;
    }
    // The CR LF that closes a saved log is no line of its own.
    if (lines.lineCount > 0) {
        const auto [begin, end] = lines.span(lines.lineCount - 1);
        char tail[2] = {};
        if (begin >= 0 && end - begin <= 2 && file->read(begin, tail, end - begin) &&
            withoutLineEnd(QByteArrayView(tail, end - begin)).isEmpty()) {
            LogIndexBlock& last = *lines.blocks.back();
            last.starts.pop_back();
            if (last.starts.empty()) lines.blocks.pop_back();
            --lines.lineCount;
            lines.fileBytes = lines.end = begin;
        }
    }
    if (!lines.blocks.empty()) lines.blocks.back()->starts.shrink_to_fit();
    lines.blocks.shrink_to_fit();
    return store;
}

LogTextChunk& LogStore::chunkFor(qsizetype bytes) {
    auto& chunks = lines_.chunks;
    const auto fits = [&] {
        return !chunks.empty() && chunks.back()->capacity - chunks.back()->size >= bytes;
    };
    if (fits()) return *chunks.back();
    // A full tail goes to the spill file and is reused; once writing failed it stays, sealed.
    if (spilling_ && !chunks.empty() && chunks.back()->size > 0 && flushTail() && fits())
        return *chunks.back();
    if (!chunks.empty() && chunks.back()->size == 0) chunks.pop_back(); // too small for this line
    chunks.push_back(std::make_shared<LogTextChunk>(lines_.end, std::max(chunkSize_, bytes)));
    return *chunks.back();
}

bool LogStore::flushTail() {
    if (!lines_.file) startSpill();
    if (!spilling_) return false;
    LogTextChunk& tail = *lines_.chunks.back();
    int error = 0;
    if (!writeAll(writer_, lines_.file->fd(), tail.data.get(), tail.size, &error)) {
        // Bytes of a partial write lie beyond fileBytes and are never read.
        failSpill(QStringLiteral("запись во временный файл лога не удалась: %1").arg(qt_error_string(error)));
        return false;
    }
    lines_.fileBytes = tail.base + tail.size;
    if (tail.capacity == chunkSize_) {
        tail.base = lines_.fileBytes;
        tail.size = 0;
    } else {
        lines_.chunks.clear(); // a tail grown for one long line is not kept
    }
    return true;
}

void LogStore::startSpill() {
    QString folder = spillFolder_;
    const int fd = createSpillFile(folder);
    if (fd < 0) {
        failSpill(
            QStringLiteral("временный файл лога не создан в «%1»: %2").arg(folder, qt_error_string(errno)));
        return;
    }
    lines_.file = std::make_shared<LogTextFile>(fd);
}

void LogStore::failSpill(const QString& reason) {
    spilling_ = false;
    if (spillError_.isEmpty()) spillError_ = reason;
}

void LogStore::addLine(qint64 offset) {
    if (!lines_.blocks.empty() && opensBlock(lines_, offset)) {
        sealLastBlock();
        sealed_ = true;
    }
    addLineStart(lines_, offset);
}

void LogStore::sealLastBlock() {
    const LogIndexBlock& full = *lines_.blocks.back();
    if (!indexSpilling_ || full.inIndexFile() || full.starts.empty()) return;
    if (!lines_.index) {
        QString folder = spillFolder_;
        const int fd = createSpillFile(folder);
        if (fd < 0) {
            indexSpilling_ = false; // the index stays in memory, as the text would
            return;
        }
        lines_.index = std::make_shared<LogIndexFile>(fd);
        indexBytes_ = 0;
    }
    const qint64 bytes = qint64(full.starts.size()) * qint64(sizeof(quint32));
    int error = 0;
    if (!writeAll(writer_, lines_.index->fd(), reinterpret_cast<const char*>(full.starts.data()), bytes,
                  &error)) {
        indexSpilling_ = false; // bytes of a partial write are never read
        return;
    }
    // A new block object: snapshots hold copies of the open block, never this one.
    auto sealed = std::make_shared<LogIndexBlock>();
    sealed->base = full.base;
    sealed->firstLine = full.firstLine;
    sealed->count = qint64(full.starts.size());
    sealed->indexOffset = indexBytes_;
    indexBytes_ += bytes;
    lines_.blocks.back() = std::move(sealed);
}

void LogStore::append(std::initializer_list<QByteArrayView> parts) {
    qsizetype bytes = 2;
    for (QByteArrayView p : parts)
        bytes += p.size();
    LogTextChunk& chunk = chunkFor(bytes);
    addLine(lines_.end);
    char* out = chunk.data.get() + chunk.size;
    for (QByteArrayView p : parts) {
        if (p.isEmpty()) continue;
        std::memcpy(out, p.data(), size_t(p.size()));
        out += p.size();
    }
    out[0] = '\r';
    out[1] = '\n';
    chunk.size += bytes;
    lines_.end += bytes;
    // Looked at once a block: the cost is one statvfs per kLinesPerBlock lines.
    if (sealed_ && (bounds_.maxBytes > 0 || bounds_.keepFreeSpace)) enforceBounds();
}

void LogStore::clear() {
    // Snapshots keep their own references to the file and the sealed parts, so a save goes on.
    lines_ = LogLines();
    spilling_ = true;
    indexSpilling_ = true;
    indexBytes_ = 0;
    spillError_.clear();
    openedPath_.clear();
    cache_.clear();
    sealed_ = false;
    shift_ = 0;
    dropNote_.clear();
    textFreed_ = indexFreed_ = 0;
}

QByteArray LogStore::line(qint64 i) const {
    Q_ASSERT(i >= 0 && i < lineCount());
    if (!lines_.head.isEmpty() && i-- == 0) return lines_.head;
    const auto [begin, end] = lines_.span(i);
    if (begin < 0) return {};
    QByteArray bytes(end - begin, Qt::Uninitialized);
    if (!cache_.read(lines_, begin, bytes.data(), end - begin)) return {};
    bytes.truncate(withoutLineEnd(bytes).size());
    return bytes;
}

QByteArray LogStore::lineHead(qint64 i, qint64 maxBytes, qint64* length) const {
    Q_ASSERT(i >= 0 && i < lineCount());
    *length = 0;
    if (!lines_.head.isEmpty()) {
        if (i == 0) {
            *length = lines_.head.size();
            return lines_.head.left(maxBytes);
        }
        --i;
    }
    const auto [begin, end] = lines_.span(i);
    if (begin < 0) return {};
    const qint64 stored = end - begin; // with its line end, at most CR LF
    if (stored <= maxBytes + 2) {
        QByteArray bytes = line(i + headLines());
        *length = bytes.size();
        bytes.truncate(std::min<qint64>(bytes.size(), maxBytes));
        return bytes;
    }
    QByteArray head(maxBytes, Qt::Uninitialized);
    char tail[2];
    if (!cache_.read(lines_, begin, head.data(), maxBytes) || !cache_.read(lines_, end - 2, tail, 2))
        return {};
    *length = stored - 2 + withoutLineEnd(QByteArrayView(tail, 2)).size();
    return head;
}

qint64 LogStore::textBytes(qint64 first, qint64 last) const {
    first = std::max<qint64>(first, 0);
    last = std::min(last, lineCount() - 1);
    if (first > last) return 0;
    if (!lines_.head.isEmpty()) {
        if (first == 0) return lines_.head.size() + (last > 0 ? 1 + textBytes(1, last) : 0);
        --first;
        --last;
    }
    // Each CR LF becomes one line break; the last line gets none.
    const qint64 begin = lines_.span(first).first;
    const qint64 end = lines_.span(last).second;
    if (begin < 0 || end < 0) return 0;
    return end - begin - (last - first + 1) - 1;
}

bool LogStore::forEachLine(qint64 first, qint64 last, const LineVisitor& f) const {
    if (!lines_.head.isEmpty()) {
        if (first <= 0 && last >= 0 && !f(lines_.head)) return true;
        --first;
        --last;
    }
    return korvel::forEachLine(lines_, first, last, f);
}

LogSnapshot LogStore::snapshot() const {
    LogSnapshot snap;
    snap.lines_ = lines_;
    // The open index block and chunk still change, so the snapshot gets copies of them.
    if (!lines_.blocks.empty())
        snap.lines_.blocks.back() = std::make_shared<LogIndexBlock>(*lines_.blocks.back());
    if (!lines_.chunks.empty()) {
        const LogTextChunk& open = *lines_.chunks.back();
        auto copy = std::make_shared<LogTextChunk>(open.base, std::max<qsizetype>(open.size, 1));
        if (open.size > 0) std::memcpy(copy->data.get(), open.data.get(), size_t(open.size));
        copy->size = open.size;
        snap.lines_.chunks.back() = std::move(copy);
    }
    return snap;
}

qint64 LogStore::allocatedBytes() const {
    constexpr qint64 kSharedBlock = 16; // control block of a make_shared allocation
    qint64 bytes = qint64(sizeof(*this)) + cache_.allocatedBytes() +
                   (lines_.index ? lines_.index->allocatedBytes() + kSharedBlock : 0) +
                   qint64(lines_.blocks.capacity() * sizeof(lines_.blocks[0])) +
                   qint64(lines_.chunks.capacity() * sizeof(lines_.chunks[0]));
    for (const auto& b : lines_.blocks)
        bytes +=
            qint64(sizeof(LogIndexBlock)) + kSharedBlock + qint64(b->starts.capacity() * sizeof(quint32));
    for (const auto& c : lines_.chunks)
        bytes += qint64(sizeof(LogTextChunk)) + kSharedBlock + c->capacity;
    return bytes;
}

void LogStore::setBounds(Bounds bounds) {
    bounds_ = std::move(bounds);
    enforceBounds();
}

qint64 LogStore::maxBytesFromSetting(const QVariant& megabytes, QString* problem) {
    problem->clear();
    if (!megabytes.isValid() || megabytes.isNull()) return kDefaultMaxMB << 20;
    bool ok = false;
    const qint64 mb = megabytes.toString().trimmed().toLongLong(&ok);
    if (ok && mb >= 1 && mb <= kMaxMB) return mb << 20;
    *problem = QStringLiteral("Настройка Log/MaxViewMB = «%1» — не число мегабайт от 1 до %2; окно лога "
                              "хранит до %3 МБ.")
                   .arg(megabytes.toString(), QString::number(kMaxMB), QString::number(kDefaultMaxMB));
    return kDefaultMaxMB << 20;
}

qint64 LogStore::storedBytes() const {
    if (lines_.blocks.empty()) return 0;
    const LogIndexBlock& first = *lines_.blocks.front();
    const qint64 text = ownsText() ? lines_.end - first.base : 0;
    return text + (first.inIndexFile() ? indexBytes_ - first.indexOffset : 0);
}

qint64 LogStore::diskBytes() const {
    qint64 bytes = 0;
    struct stat st {};
    if (ownsText() && lines_.file && ::fstat(lines_.file->fd(), &st) == 0)
        bytes += qint64(st.st_blocks) * 512;
    if (lines_.index && ::fstat(lines_.index->fd(), &st) == 0) bytes += qint64(st.st_blocks) * 512;
    return bytes;
}

void LogStore::enforceBounds() {
    sealed_ = false;
    const qint64 stored = storedBytes();
    // Whole megabytes, rounded up: a floor of 409.6 MB reads "меньше 410 МБ".
    const auto megabytes = [](qint64 bytes) {
        return QLocale().toString((bytes + (qint64(1) << 20) - 1) >> 20);
    };
    if (bounds_.maxBytes > 0 && stored > bounds_.maxBytes) {
        // A sixteenth more goes at once, so lines are dropped now and then, not at every block.
        dropFront(stored - bounds_.maxBytes + bounds_.maxBytes / 16,
                  QStringLiteral("(лимит %1 МБ)").arg(megabytes(bounds_.maxBytes)));
    } else if (bounds_.keepFreeSpace) {
        const std::shared_ptr<const LogTextFile>& file = lines_.file;
        const int fd = ownsText() && file ? file->fd() : lines_.index ? lines_.index->fd() : -1;
        qint64 available = 0, total = 0;
        bool known = false;
        if (fd >= 0 && bounds_.freeSpace) {
            known = bounds_.freeSpace(fd, &available, &total);
        } else if (fd >= 0) {
            struct statvfs vfs {};
            known = ::fstatvfs(fd, &vfs) == 0;
            available = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
            total = qint64(vfs.f_blocks) * qint64(vfs.f_frsize);
        }
        const qint64 floor = std::min(kFreeFloorBytes, total / 100 * kFreeFloorPercent);
        if (known && available < floor)
            dropFront(floor - available + floor / 16,
                      QStringLiteral("(на диске свободно меньше %1 МБ)").arg(megabytes(floor)));
    }
    freeDropped();
}

void LogStore::dropFront(qint64 bytes, const QString& reason) {
    auto& blocks = lines_.blocks;
    // Whole sealed blocks, oldest first; never the open one.
    size_t k = 0;
    qint64 freed = 0, lines = 0;
    while (k + 1 < blocks.size() && freed < bytes) {
        const LogIndexBlock& b = *blocks[k];
        freed += (ownsText() ? blocks[k + 1]->base - b.base : 0) +
                 (b.inIndexFile() ? b.count * qint64(sizeof(quint32)) : 0);
        lines += b.size();
        ++k;
    }
    if (k == 0) return;
    blocks.erase(blocks.begin(), blocks.begin() + qsizetype(k));
    shift_ += lines - (lines_.head.isEmpty() ? 1 : 0); // the note line takes the place of one
    lines_.dropped += lines;
    lines_.lineCount -= lines;
    // Text kept in memory (the spill file failed) goes with its lines; the open chunk stays.
    const qint64 start = blocks.front()->base;
    auto& chunks = lines_.chunks;
    qsizetype gone = 0;
    while (gone + 1 < qsizetype(chunks.size()) &&
           chunks[size_t(gone)]->base + chunks[size_t(gone)]->size <= start)
        ++gone;
    chunks.erase(chunks.begin(), chunks.begin() + gone);

    dropNote_ = QStringLiteral("Начало лога удалено из окна: %1 строк %2")
                    .arg(QLocale().toString(lines_.dropped), reason);
    if (bounds_.journalKeeps) dropNote_ += QStringLiteral("; журнал сеансов хранит их");
    // The note is the first line, stamped like the line after it so a saved log keeps its pace.
    QByteArray first(14, Qt::Uninitialized);
    const qint64 firstEnd = lines_.span(0).second;
    QByteArray head;
    if (firstEnd - start >= kSavedLogStampLength && lines_.read(start, first.data(), kSavedLogStampLength) &&
        savedLogStamp(first) >= 0)
        head = first.left(kSavedLogStampLength);
    QStringEncoder encode("windows-1251");
    head += encode.encode(dropNote_);
    lines_.head = head;
}

// Gives the disk space of dropped lines back, unless a snapshot (a save under way) may
// still read it: then the next look at the bounds does.
void LogStore::freeDropped() {
    if (lines_.blocks.empty()) return;
    const LogIndexBlock& first = *lines_.blocks.front();
    // From a whole MiB below the last hole: the block its end cut into is freed now too (a
    // hole frees only the blocks it covers whole), whatever the file system's block size.
    const auto punch = [](int fd, qint64 from, qint64 to) {
        from &= ~((qint64(1) << 20) - 1);
        return to <= from ||
               ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, to - from) == 0;
    };
    if (ownsText() && lines_.file && lines_.file.use_count() == 1) {
        const qint64 to = std::min(first.base, lines_.fileBytes);
        if (to > textFreed_ && punch(lines_.file->fd(), textFreed_, to)) textFreed_ = to;
    }
    if (lines_.index && lines_.index.use_count() == 1) {
        const qint64 to = first.inIndexFile() ? first.indexOffset : indexBytes_;
        if (to > indexFreed_ && punch(lines_.index->fd(), indexFreed_, to)) indexFreed_ = to;
    }
}

bool LogStore::ReadCache::read(const LogLines& lines, qint64 offset, char* out, qint64 size) {
    const qint64 window = offset & ~(kCacheWindow - 1);
    // Text in memory, and the rare line that crosses a window edge, are read directly.
    if (!lines.file || offset + size > lines.fileBytes || offset + size > window + kCacheWindow)
        return lines.read(offset, out, size);
    if (auto* w = windows_.find(window); w && offset + size <= window + w->value.size()) {
        std::memcpy(out, w->value.constData() + (offset - window), size_t(size));
        return true;
    }
    // A window read while the file was shorter is read again in its own slot.
    auto& w = windows_.take(window);
    w.value.resize(std::min(kCacheWindow, lines.fileBytes - window));
    if (!lines.file->read(window, w.value.data(), w.value.size())) {
        w.offset = -1;
        return false;
    }
    std::memcpy(out, w.value.constData() + (offset - window), size_t(size));
    return true;
}

void LogStore::ReadCache::clear() {
    for (auto& w : windows_.all()) {
        w.offset = -1;
        w.value = QByteArray();
    }
}

qint64 LogStore::ReadCache::allocatedBytes() const {
    qint64 bytes = 0;
    for (const auto& w : windows_.all())
        bytes += w.value.capacity();
    return bytes;
}

} // namespace korvel
