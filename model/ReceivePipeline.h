#pragma once
// The receive path without a window: the decoder writing into the page's model, which
// keeps every value and passes its numbers on to the trends. Each block is stamped by its
// source: the wall clock for a port, the recorded time for a replayed log, and goes with
// that stamp into the receive log. The window, korvel-dump and the fuzz targets share it.

#include "decoder/Decoder.h"
#include "log/ReceiveLog.h"
#include "model/PageModel.h"
#include "trend/TrendStore.h"

#include <QByteArray>
#include <QByteArrayView>

namespace korvel {

class ReceivePipeline {
  public:
    ReceivePipeline();
    ReceivePipeline(const ReceivePipeline&) = delete;
    ReceivePipeline& operator=(const ReceivePipeline&) = delete;

    // One received block, as the serial component hands it over, stamped now.
    void receive(QByteArrayView block);
    // One block with the time its source gives it (milliseconds since the epoch).
    void receive(QByteArrayView block, qint64 stampMs);

    // Another source (a port, a replay): the byte count starts from zero and the page is
    // reset.
    void startAfresh();

    Decoder& decoder() { return decoder_; }
    PageModel& model() { return model_; }
    const PageModel& model() const { return model_; }
    // Every number of the page over time.
    TrendStore& trends() { return trends_; }
    // The received lines, stamped; emptied with the page.
    ReceiveLog& log() { return log_; }
    // Whether received blocks go to the log (korvel-dump prints values only: an endless
    // input must not fill a temporary file with a log nobody reads).
    void setLogKept(bool kept);

  private:
    TrendStore trends_;
    ReceiveLog log_;
    PageModel model_;
    Decoder decoder_;
};

} // namespace korvel
