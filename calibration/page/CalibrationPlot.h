#pragma once
// A small plot of a column's table: level against reading for the visible rows, in table
// order. A step whose reading moves against the table's trend (a bubble, a sticking float,
// a mistyped level) is drawn red, with its row number in the tooltip.

#include "calibration/CalibrationModel.h"

#include <QList>
#include <QPointF>
#include <QWidget>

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

class CalibrationPlot : public QWidget {
    Q_OBJECT
  public:
    CalibrationPlot(const CalibrationModel* model, int column, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {320, 120}; }
    // The suspect rows of the table as drawn now.
    QList<int> suspectRows() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QRectF plotArea() const;
    QList<QPointF> positions(const QList<PlotPoint>& points) const;

    const CalibrationModel* model_;
    int column_;
};

} // namespace korvel
