// A port that plays scripted reads and records everything done to it, for
// tests of the component and of its users.
#pragma once

#include "serial/SerialPort.h"

#include <QHash>

#include <deque>
#include <memory>
#include <utility>

namespace korvel {

class ScriptedCommPlatform : public CommPlatform {
  public:
    // Shared, so a test keeps hold of it after the component took the platform.
    struct Script {
        QHash<QString, int> openErrors; // path -> errno returned by Open
        std::deque<QByteArray> reads;   // one entry per read; a longer entry is split by the read size
        int failReads = 0;              // this many reads fail before the queue is used
        bool restartStream = false;     // the next tick reports a re-established stream
        qint64 writeLimit = -1;         // bytes a write takes at most; -1 all
        WriteSpace space;               // what writeSpace() answers
        QByteArray written;
        std::function<void()> onWritable; // set while a write waits for the port

        bool open = false;
        QString path;
        int opens = 0, closes = 0, applies = 0, readCalls = 0;
        LineSettings settings;
        int watchStarts = 0, watchStops = 0, watchPeriod = 0;
        std::function<void()> onReady;

        // The port signals that bytes may be read, when it is watched.
        void fire() {
            if (onReady) onReady();
        }
        // The port takes bytes again, when a write waits for it.
        void fireWritable() {
            if (onWritable) std::exchange(onWritable, nullptr)();
        }
    };

    explicit ScriptedCommPlatform(std::shared_ptr<Script> script = std::make_shared<Script>())
        : S(std::move(script)) {}
    const std::shared_ptr<Script>& script() const { return S; }

    int open(const QString& path) override {
        ++S->opens;
        S->path = path;
        const int error = S->openErrors.value(path, 0);
        S->open = error == 0;
        return error;
    }
    void applyLineSettings(const LineSettings& settings) override {
        ++S->applies;
        S->settings = settings;
    }
    qint64 read(char* buffer, qint64 maxSize) override {
        ++S->readCalls;
        if (!S->open) return -1;
        if (S->failReads > 0) {
            --S->failReads;
            return -1;
        }
        if (S->reads.empty()) return 0;
        QByteArray& next = S->reads.front();
        const qint64 count = std::min<qint64>(maxSize, next.size());
        std::copy_n(next.constData(), count, buffer);
        next.remove(0, count);
        if (next.isEmpty()) S->reads.pop_front();
        return count;
    }
    qint64 write(const char* data, qint64 size) override {
        if (!S->open) return -1;
        const qint64 count = S->writeLimit < 0 ? size : std::min(size, S->writeLimit);
        S->written.append(data, count);
        return count;
    }
    WriteSpace writeSpace() override { return S->space; }
    void waitWritable(std::function<void()> onWritable) override { S->onWritable = std::move(onWritable); }
    void cancelWaitWritable() override { S->onWritable = nullptr; }
    // A port that takes nothing (a write limit of 0) never becomes writable.
    bool awaitWritable(int) override { return S->open && S->writeLimit != 0; }
    void close() override {
        ++S->closes;
        S->open = false;
    }
    bool isOpen() const override { return S->open; }
    bool tick() override { return std::exchange(S->restartStream, false); }
    void startWatching(int periodMs, std::function<void()> onReady) override {
        ++S->watchStarts;
        S->watchPeriod = periodMs;
        S->onReady = std::move(onReady);
    }
    void stopWatching() override {
        if (!S->onReady) return;
        ++S->watchStops;
        S->onReady = nullptr;
    }

  private:
    std::shared_ptr<Script> S;
};

} // namespace korvel
