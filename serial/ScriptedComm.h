// A port that plays scripted reads and records everything done to it, for
// tests of the component and of its users.
#pragma once

#include "CommDrv.h"

#include <QHash>

#include <deque>
#include <memory>

class TScriptedCommPlatform : public TCommPlatform {
  public:
    // Shared, so a test keeps hold of it after the component took the platform.
    struct TScript {
        QHash<QString, int> OpenErrors; // path -> errno returned by Open
        std::deque<QByteArray> Reads;   // one entry per read; a longer entry is split by the read size
        int FailReads = 0;              // this many reads fail before the queue is used
        bool RestartStream = false;     // the next tick reports a re-established stream
        qint64 WriteLimit = -1;         // bytes a write takes at most; -1 all
        QByteArray Written;

        bool Open = false;
        QString Path;
        int Opens = 0, Closes = 0, Applies = 0, ReadCalls = 0;
        TPortLineSettings Settings;
        int InQueue = 0, OutQueue = 0;
        TPortTimeouts Timeouts;
        int TimerStarts = 0, TimerStops = 0, TimerPeriod = 0;
        std::function<void()> OnTick;

        // One tick of the poll timer, when it runs.
        void Fire() {
            if (OnTick) OnTick();
        }
    };

    explicit TScriptedCommPlatform(std::shared_ptr<TScript> Script = std::make_shared<TScript>())
        : S(std::move(Script)) {}
    const std::shared_ptr<TScript>& Script() const { return S; }

    int Open(const QString& Path) override {
        ++S->Opens;
        S->Path = Path;
        const int Error = S->OpenErrors.value(Path, 0);
        S->Open = Error == 0;
        return Error;
    }
    void ApplyLineSettings(const TPortLineSettings& Settings) override {
        ++S->Applies;
        S->Settings = Settings;
    }
    void SetQueueSizes(int InSize, int OutSize) override {
        S->InQueue = InSize;
        S->OutQueue = OutSize;
    }
    void SetTimeouts(const TPortTimeouts& Timeouts) override { S->Timeouts = Timeouts; }
    qint64 Read(char* Buffer, qint64 MaxSize) override {
        ++S->ReadCalls;
        if (!S->Open) return -1;
        if (S->FailReads > 0) {
            --S->FailReads;
            return -1;
        }
        if (S->Reads.empty()) return 0;
        QByteArray& Next = S->Reads.front();
        const qint64 Count = std::min<qint64>(MaxSize, Next.size());
        std::copy_n(Next.constData(), Count, Buffer);
        Next.remove(0, Count);
        if (Next.isEmpty()) S->Reads.pop_front();
        return Count;
    }
    qint64 Write(const char* Data, qint64 Size) override {
        if (!S->Open) return -1;
        const qint64 Count = S->WriteLimit < 0 ? Size : std::min(Size, S->WriteLimit);
        S->Written.append(Data, Count);
        return Count;
    }
    void Close() override {
        ++S->Closes;
        S->Open = false;
    }
    bool IsOpen() const override { return S->Open; }
    bool Tick() override { return std::exchange(S->RestartStream, false); }
    void StartTimer(int PeriodMs, std::function<void()> OnTick) override {
        ++S->TimerStarts;
        S->TimerPeriod = PeriodMs;
        S->OnTick = std::move(OnTick);
    }
    void StopTimer() override {
        if (!S->OnTick) return;
        ++S->TimerStops;
        S->OnTick = nullptr;
    }

  private:
    std::shared_ptr<TScript> S;
};
