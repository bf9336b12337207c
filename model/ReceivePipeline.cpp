/*
 * Gives the decoder each block between setting and clearing the model's block stamp, so that
 * everything the model is told meanwhile can share one time.
 */
#include "model/ReceivePipeline.h"

#include "decoder/Convert.h"
#include "trend/WallClock.h"

namespace korvel {

// The trends and the log are declared before the model, so the pointers handed over here stay
// valid for the model's whole life.
ReceivePipeline::ReceivePipeline() : decoder_(model_) {
    model_.setTrends(&trends_);
    model_.setReceivedLineSink(&log_);
    QObject::connect(&model_, &PageModel::displayReset, &log_, &ReceiveLog::clear);
}

void ReceivePipeline::setLogKept(bool kept) {
    model_.setReceivedLineSink(kept ? &log_ : nullptr);
}

void ReceivePipeline::receive(QByteArrayView block) {
    receive(block, wallClockMs());
}

void ReceivePipeline::receive(QByteArrayView block, qint64 stampMs) {
    model_.setBlockStamp(stampMs);
    decoder_.receiveData(block.constData(), int(block.size()));
    model_.clearBlockStamp(); // what is written outside a receive takes the wall clock's time
}

void ReceivePipeline::startAfresh() {
    decoder_.startAfresh();
}

} // namespace korvel
