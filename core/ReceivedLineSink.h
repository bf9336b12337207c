#pragma once
// Where the receive path hands each received block for the receive log, with the time its
// source gives it: the wall clock for a port, the recorded stamp for a replayed log.

#include <QByteArrayView>
#include <QtGlobal>

namespace korvel {

class ReceivedLineSink {
  public:
    virtual ~ReceivedLineSink() = default;
    // text: one received block, secrets already masked; stampMs: milliseconds since the epoch.
    virtual void appendReceived(QByteArrayView text, qint64 stampMs) = 0;
};

} // namespace korvel
