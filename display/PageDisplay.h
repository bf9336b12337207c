#pragma once
// The decoder's view of the "Логгер" page: value fields, rewritten captions, bars,
// the display reset and the receive log, addressed by their object names.

#include "decoder/Decoder.h"
#include "decoder/DecoderDisplay.h"
#include "log/ReceiveLog.h"
#include "report/PageValues.h"
#include "trend/TrendStore.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace korvel {

class LoggerPage;
class LogView;

class PageDisplay : public DecoderDisplay {
  public:
    explicit PageDisplay(LoggerPage& page);
    ~PageDisplay() override;
    PageDisplay(const PageDisplay&) = delete;
    PageDisplay& operator=(const PageDisplay&) = delete;

    void setV(std::string_view field, const QString& text, Rgb color) override;
    void setCaption(std::string_view control, const QString& text) override;
    QString caption(std::string_view control) const override;
    void setBarPosition(std::string_view bar, int position) override;
    // Empties the value fields, indicators and the receive log, then runs onReset.
    void statClear() override;
    // Hands the block to the receive log with the stamp of the block being received (the
    // wall clock's outside a receive).
    void writeLog(QByteArrayView text) override;
    // Where received blocks are logged (null: nowhere), and the stamp the block being
    // received carries (milliseconds since the epoch, from its source; none after it).
    void setLog(ReceiveLog* log) { log_ = log; }
    void setReceiveStamp(std::optional<qint64> stampMs) { receiveStamp_ = stampMs; }
    // Whether received lines go to the receive log (korvel-dump prints values only: an
    // endless input must not fill a temporary file with a log nobody reads).
    void setLogKept(bool kept) { logKept_ = kept; }
    void reportError(const QString& message) override;
    // Lists the refused sensors in their group of the sensor area (hidden when none).
    void reportUnslotted(SensorKind kind, const UnslottedSensors& sensors) override;
    // Writes what waits for the next refresh into the fields. While the window is
    // shown and its event loop runs, SetV, captions and bar positions only record the
    // newest text, colour or position of a control; the controls are refreshed in one
    // pass with the receive log, at most every 50 ms.
    // Elsewhere (tests, korvel-dump) SetV writes at once and nothing waits.
    void flush();

    // A second display that is told every value, caption, bar position, reset and list of
    // refused sensors as they are written (the page's values kept without widgets); null: none.
    void setTap(DecoderDisplay* tap) { tap_ = tap; }
    DecoderDisplay* tap() const { return tap_; }

    // What else a display reset clears (the calibration page).
    std::function<void()> onReset;
    // Where conversion errors go (a message box in the window, stderr in the tools).
    std::function<void(const QString&)> onError;

  private:
    // A write that waits for the next refresh: a value with its colour, a caption, or
    // a bar position.
    struct PendingValue {
        enum class Kind { Value, Caption, Bar };
        QWidget* field;
        Kind kind;
        QString text;
        Rgb color = 0;
        int position = 0;
    };
    bool deferring() const;
    void scheduleFlush();
    // Writes at once, or records the write for the next refresh.
    void write(PendingValue value);
    PendingValue& pendingFor(QWidget* field, PendingValue::Kind kind);
    void apply(const PendingValue& p);

    LoggerPage& page_;
    std::vector<PendingValue> pending_; // in the order the fields were first written
    std::map<std::pair<QWidget*, PendingValue::Kind>, size_t> pendingIndex_; // where each waits in pending_
    std::optional<QString> pendingUnslotted_[2];                             // fuel level, 1-wire
    QPointer<LogView> memo_;                                                 // its refresh is ours
    DecoderDisplay* tap_ = nullptr;
    ReceiveLog* log_ = nullptr;
    std::optional<qint64> receiveStamp_;
    QMetaObject::Connection quitFlush_;
    bool logKept_ = true;
};

// The receive path without a window: the decoder writing into a page through its
// display, which passes every write on to the page's values and their trends, and
// every block to the receive log. The window, korvel-dump and the fuzz targets share it.
class ReceivePipeline {
  public:
    explicit ReceivePipeline(LoggerPage& page) : display_(page), decoder_(display_) {
        values_.setTrends(&trends_);
        display_.setTap(&values_);
        display_.setLog(&log_);
    }

    // One received block with the time its source gives it, in milliseconds since the
    // epoch: the wall clock for a port, the recorded stamp for a replay.
    void receive(const char* data, int size, qint64 stampMs) {
        display_.setReceiveStamp(stampMs);
        decoder_.receiveData(data, size);
        display_.setReceiveStamp(std::nullopt);
    }
    void receive(const QByteArray& block, qint64 stampMs) {
        receive(block.constData(), int(block.size()), stampMs);
    }
    // One block from a port, stamped with the wall clock now.
    void receive(const char* data, int size) { receive(data, size, QDateTime::currentMSecsSinceEpoch()); }
    void receive(const QByteArray& block) { receive(block.constData(), int(block.size())); }

    Decoder& decoder() { return decoder_; }
    PageDisplay& display() { return display_; }
    // Another source (a port, a replay): the byte count starts from zero and the display
    // is reset.
    void startAfresh();
    // The page's values as written, and every number among them over time.
    PageValues& values() { return values_; }
    TrendStore& trends() { return trends_; }
    // The received lines, stamped.
    ReceiveLog& log() { return log_; }

  private:
    TrendStore trends_;
    PageValues values_;
    ReceiveLog log_;
    PageDisplay display_;
    Decoder decoder_;
};

} // namespace korvel
