#pragma once
// A column's table as points of level against reading, and the steps that go against the
// table's trend: what the page's plot and the report's plot both draw.

#include "calibration/CalibrationModel.h"

#include <QList>

namespace korvel {

// The rows of a table as points: reading (x) and level (y), for the rows whose reading
// and level are numbers (a decimal comma counts as a point).
struct PlotPoint {
    int number = 0; // the row number
    double reading = 0;
    double level = 0;
};
QList<PlotPoint> calibrationPlotPoints(const QList<CalibrationRow>& rows);

// The numbers of the rows that end a suspect step: from the previous point the level
// changes while the reading stays or moves the other way than the table's trend (the sign
// of reading change against level change from the first to the last point; rising when
// the ends give none).
QList<int> calibrationSuspectRows(const QList<PlotPoint>& points);

} // namespace korvel
