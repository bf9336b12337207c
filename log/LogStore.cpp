#include "log/LogStore.h"

#include <algorithm>
#include <cstring>

namespace korvel {

LogChunk::LogChunk(qsizetype bytes) : data(new char[bytes]), capacity(bytes) {}

QByteArrayView LogChunk::line(qsizetype i) const {
    const qsizetype begin = starts[i];
    const qsizetype end = i + 1 < lineCount() ? qsizetype(starts[i + 1]) : size;
    return QByteArrayView(data.get() + begin, end - begin);
}

LogStore::LogStore(qsizetype chunkSize) : chunkSize_(std::max<qsizetype>(chunkSize, 1)) {}

LogChunk& LogStore::chunkFor(qsizetype bytes) {
    if (!chunks_.empty() && chunks_.back()->capacity - chunks_.back()->size >= bytes) return *chunks_.back();
    // The open chunk is sealed: its index is trimmed to size and it is never touched again.
    if (!chunks_.empty()) chunks_.back()->starts.shrink_to_fit();
    chunks_.push_back(std::make_shared<LogChunk>(std::max(chunkSize_, bytes)));
    firstLine_.push_back(lineCount_);
    return *chunks_.back();
}

void LogStore::append(std::initializer_list<QByteArrayView> parts) {
    qsizetype bytes = 0;
    for (QByteArrayView p : parts)
        bytes += p.size();
    LogChunk& chunk = chunkFor(bytes);
    chunk.starts.push_back(quint32(chunk.size));
    for (QByteArrayView p : parts) {
        if (p.isEmpty()) continue;
        std::memcpy(chunk.data.get() + chunk.size, p.data(), size_t(p.size()));
        chunk.size += p.size();
    }
    ++lineCount_;
    textBytes_ += bytes;
}

void LogStore::clear() {
    // Snapshots keep their own references, so dropping ours cannot disturb a save.
    chunks_.clear();
    firstLine_.clear();
    lineCount_ = 0;
    textBytes_ = 0;
}

QByteArrayView LogStore::line(qsizetype i) const {
    Q_ASSERT(i >= 0 && i < lineCount_);
    const auto it = std::upper_bound(firstLine_.begin(), firstLine_.end(), i) - 1;
    return chunks_[size_t(it - firstLine_.begin())]->line(i - *it);
}

LogSnapshot LogStore::snapshot() const {
    LogSnapshot snap;
    snap.lineCount_ = lineCount_;
    if (chunks_.empty()) return snap;
    snap.chunks_.assign(chunks_.begin(), chunks_.end() - 1);
    // The open chunk still grows, so the snapshot gets a copy of what it holds now.
    const LogChunk& open = *chunks_.back();
    auto copy = std::make_shared<LogChunk>(std::max<qsizetype>(open.size, 1));
    if (open.size > 0) std::memcpy(copy->data.get(), open.data.get(), size_t(open.size));
    copy->size = open.size;
    copy->starts = open.starts;
    snap.chunks_.push_back(std::move(copy));
    return snap;
}

qsizetype LogStore::allocatedBytes() const {
    qsizetype bytes = qsizetype(sizeof(*this)) + qsizetype(chunks_.capacity() * sizeof(chunks_[0])) +
                      qsizetype(firstLine_.capacity() * sizeof(firstLine_[0]));
    // Per chunk: its buffer, its index and the shared block holding the chunk itself.
    for (const auto& c : chunks_)
        bytes += c->capacity + qsizetype(c->starts.capacity() * sizeof(quint32)) +
                 qsizetype(sizeof(LogChunk)) + 16;
    return bytes;
}

} // namespace korvel
