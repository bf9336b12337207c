#include "model/ReceivePipeline.h"

#include "decoder/Convert.h"
#include "trend/WallClock.h"

namespace korvel {

ReceivePipeline::ReceivePipeline() : decoder_(model_) {
    model_.setTrends(&trends_);
}

void ReceivePipeline::receive(QByteArrayView block) {
    receive(block, wallClockMs());
}

void ReceivePipeline::receive(QByteArrayView block, qint64 stampMs) {
    model_.setBlockStamp(stampMs);
    decoder_.receiveData(block.constData(), int(block.size()));
}

void ReceivePipeline::startAfresh() {
    decoder_.setReceivedByteCount(0);
    model_.statClear();
    model_.setV("LL_PIN", formatByteCount(0), clGray);
}

} // namespace korvel
