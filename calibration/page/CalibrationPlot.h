#pragma once
// A small plot of a column's table: level against reading for the visible rows, in table
// order. A step whose reading moves against the table's trend (a bubble, a sticking float,
// a mistyped level) is drawn red, with its row number in the tooltip.

#include "calibration/CalibrationModel.h"
#include "calibration/CalibrationPoints.h"

#include <QList>
#include <QPointF>
#include <QWidget>

namespace korvel {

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
