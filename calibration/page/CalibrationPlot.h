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

// A plot axis over [min, max]: bounds and ticks on round numbers (a step of 1, 2, 2.5 or 5
// times a power of ten), at most maxTicks of them. A single value gets one tick, at the middle.
struct PlotAxis {
    double low = 0, high = 1, step = 1;
    QList<double> ticks;
    // Where a value lies between low (0) and high (1).
    double fraction(double value) const { return high > low ? (value - low) / (high - low) : 0.5; }
};
PlotAxis plotAxis(double min, double max, int maxTicks);
// A tick's label: as many decimals as the step needs, the locale's decimal separator.
QString plotTickText(double value, double step);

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
    struct Axes {
        PlotAxis reading, level;
    };
    Axes axes(const QList<PlotPoint>& points) const;
    QList<QPointF> positions(const QList<PlotPoint>& points, const Axes& axes) const;

    const CalibrationModel* model_;
    int column_;
};

} // namespace korvel
