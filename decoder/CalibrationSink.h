#pragma once
// Where the receive path hands live readings for fuel-sensor calibration.

#include <QString>

namespace korvel {

class CalibrationSink {
  public:
    virtual ~CalibrationSink() = default;
    // One reading: the input index ("0".."7") or fuel-sensor slot ("0".."9"), the kind
    // ("A" analogue, "F" frequency, "Y" level, "Z" level-sensor frequency) and the value
    // as the display shows it.
    virtual void takeReading(const QString& index, const QString& kind, const QString& value) = 0;
};

} // namespace korvel
