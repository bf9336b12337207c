/*
 * Draws one column's calibration points as a line chart and explains its red steps in a tooltip.
 * Painting and the tooltip run the same chain: points from the model, round-numbered axes from the
 * points, pixel positions from both, and suspect row numbers from the points again. Nothing is
 * cached between them, so the hit test follows the current table and widget size. Points and
 * positions share one index, which the drawing and hit test loops depend on.
 */
#include "calibration/page/CalibrationPlot.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QLineF>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

const QColor axisColor(128, 128, 128);
const QColor lineColor(0, 96, 0);
const QColor suspectColor(255, 0, 0);

} // namespace

PlotAxis plotAxis(double min, double max, int maxTicks) {
    PlotAxis axis;
    // Negated so that equal bounds and NaN both land here; log10 below then gets a positive value.
    // A column whose readings are all 7 gets low 6, high 8 and one tick at 7, which fraction()
    // puts at 0.5.
    if (!(max > min)) {
        axis.low = min - 1;
        axis.high = min + 1;
        axis.step = 1;
        axis.ticks = {min};
        return axis;
    }
    // The smallest round step from the rough one up whose ticks, from a multiple of it at or
    // below min to one at or above max, are no more than maxTicks.
    const double rough = (max - min) / std::max(1, maxTicks - 1);
    // The largest power of ten not above rough, so the search begins at or below the answer. For 9
    // to 101 with maxTicks 5, rough is 23 and power 10: 10 and 20 are too small, 25 needs six
    // ticks (0 to 125), and 50 fits with four (0 to 150).
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 0;
    for (int i = 0;; i = (i + 1) % 4) {
        static constexpr double kRound[] = {1.0, 2.0, 2.5, 5.0};
        step = kRound[i] * power;
        const double count = std::ceil(max / step) - std::floor(min / step) + 1;
        if (step >= rough && count <= std::max(2, maxTicks)) break;
        if (i == 3) power *= 10;
    }
    axis.step = step;
    axis.low = std::floor(min / step) * step;
    axis.high = std::ceil(max / step) * step;
    const auto count = qint64(std::llround((axis.high - axis.low) / step));
    for (qint64 i = 0; i <= count; ++i) {
        // Multiplied out from low instead of summed, so rounding errors do not pile up; the
        // residue left near zero is snapped to 0, or its label could read as a negative zero.
        const double t = axis.low + double(i) * step;
        axis.ticks.append(std::abs(t) < step / 1e6 ? 0.0 : t);
    }
    return axis;
}

QString plotTickText(double value, double step) {
    int decimals = 0;
    // Counts decimals until the scaled step is whole within 1e-9, stopping at six: 2.5 gives one,
    // 0.25 two, 50 none. Using the step and not the value gives all ticks of an axis equal
    // precision.
    while (decimals < 6 &&
           std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-9)
        ++decimals;
    QString text = QString::number(value, 'f', decimals);
    if (decimals > 0) text.replace(u'.', QLocale().decimalPoint());
    return text;
}

CalibrationPlot::CalibrationPlot(const CalibrationModel* model, int column, QWidget* parent)
    : QWidget(parent), model_(model), column_(column) {
    setFixedHeight(120);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setMouseTracking(true);
}

QList<int> CalibrationPlot::suspectRows() const {
    return calibrationSuspectRows(calibrationPlotPoints(model_->rows(column_)));
}

QRectF CalibrationPlot::plotArea() const {
    // Left: the level's title and tick labels; below: the reading's tick labels and title.
    return QRectF(rect()).adjusted(52, 8, -14, -30);
}

CalibrationPlot::Axes CalibrationPlot::axes(const QList<PlotPoint>& points) const {
    // minmax_element returns end iterators for an empty list, and those must not be dereferenced
    // below. The default axes run from 0 to 1 without ticks.
    if (points.isEmpty()) return {};
    auto [minX, maxX] = std::minmax_element(points.cbegin(), points.cend(),
                                            [](auto& a, auto& b) { return a.reading < b.reading; });
    auto [minY, maxY] = std::minmax_element(points.cbegin(), points.cend(),
                                            [](auto& a, auto& b) { return a.level < b.level; });
    // About one labelled tick per 60 pixels across, per 20 pixels up.
    const QRectF area = plotArea();
    return {plotAxis(minX->reading, maxX->reading, std::max(2, int(area.width() / 60))),
            plotAxis(minY->level, maxY->level, std::max(2, int(area.height() / 20)))};
}

// Level is subtracted from the bottom because y grows downward: with the bottom at 90 and a height
// of 82, a level a quarter up its axis lands at 69.5. One position comes out per point, in order.
QList<QPointF> CalibrationPlot::positions(const QList<PlotPoint>& points, const Axes& axes) const {
    QList<QPointF> out;
    const QRectF area = plotArea();
    for (const PlotPoint& p : points)
        out.append({area.left() + axes.reading.fraction(p.reading) * area.width(),
                    area.bottom() - axes.level.fraction(p.level) * area.height()});
    return out;
}

void CalibrationPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plotArea();
    p.setPen(axisColor);
    p.drawLine(area.bottomLeft(), area.topLeft());
    p.drawLine(area.bottomLeft(), area.bottomRight());
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
    p.setFont(small);
    const int textHeight = QFontMetrics(small).height();
    p.drawText(QRectF(area.left(), area.bottom() + 2 + textHeight, area.width(), textHeight),
               Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("значение"));
    // After the turn, x runs up the axis and y to the right, so the title is centred over the axis
    // height. restore() brings back upright coordinates for the tick labels.
    p.save();
    p.translate(2, area.bottom());
    p.rotate(-90);
    p.drawText(QRectF(0, 0, area.height(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("уровень"));
    p.restore();

    const QList<PlotPoint> points = calibrationPlotPoints(model_->rows(column_));
    const Axes scale = axes(points);
    if (!points.isEmpty()) {
        // Ticks with their numbers: the plot reads without the table.
        for (const double t : scale.reading.ticks) {
            const double x = area.left() + scale.reading.fraction(t) * area.width();
            p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 3));
            p.drawText(QRectF(x - 40, area.bottom() + 3, 80, textHeight), Qt::AlignHCenter | Qt::AlignTop,
                       plotTickText(t, scale.reading.step));
        }
        for (const double t : scale.level.ticks) {
            const double y = area.bottom() - scale.level.fraction(t) * area.height();
            p.drawLine(QPointF(area.left() - 3, y), QPointF(area.left(), y));
            // The label starts past the turned title and ends at area.left() - 4, one pixel clear
            // of the tick mark.
            p.drawText(QRectF(textHeight + 2, y - textHeight / 2.0, area.left() - textHeight - 6, textHeight),
                       Qt::AlignRight | Qt::AlignVCenter, plotTickText(t, scale.level.step));
        }
    }
    const QList<QPointF> at = positions(points, scale);
    const QList<int> suspect = calibrationSuspectRows(points);
    // A step takes its colour from the row it ends in, so the first point has no step of its own.
    // suspect holds row numbers, not list indexes.
    for (qsizetype i = 1; i < at.size(); ++i) {
        const bool bad = suspect.contains(points[i].number);
        p.setPen(QPen(bad ? suspectColor : lineColor, bad ? 2.5 : 1.5));
        p.drawLine(at[i - 1], at[i]);
    }
    for (qsizetype i = 0; i < at.size(); ++i) {
        const bool bad = suspect.contains(points[i].number);
        p.setPen(Qt::NoPen);
        p.setBrush(bad ? suspectColor : lineColor);
        p.drawEllipse(at[i], 2.5, 2.5);
    }
}

bool CalibrationPlot::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QList<PlotPoint> points = calibrationPlotPoints(model_->rows(column_));
        const QList<QPointF> at = positions(points, axes(points));
        const QList<int> suspect = calibrationSuspectRows(points);
        QString tip;
        for (qsizetype i = 1; i < at.size(); ++i) {
            if (!suspect.contains(points[i].number)) continue;
            // Near the red step: its line or its end point.
            const QLineF step(at[i - 1], at[i]);
            const QPointF d = step.p2() - step.p1();
            const double len2 = QPointF::dotProduct(d, d);
            // Projects the cursor onto the step and clamps to its ends; two points at one position
            // give no direction, so t stays 0 and nothing is divided by zero. On a step from (0,
            // 0) to (100, 0), a cursor at (50, 5) is 5 pixels off and matches, while (110, 0) is
            // measured from the end and is 10 off.
            const double t =
                len2 > 0
                    ? std::clamp(QPointF::dotProduct(QPointF(help->pos()) - step.p1(), d) / len2, 0.0, 1.0)
                    : 0.0;
            const QPointF nearest = step.p1() + t * d;
            if (QLineF(nearest, help->pos()).length() <= 6) {
                tip = QStringLiteral("Строка %1: показание идёт против уровня").arg(points[i].number);
                break;
            }
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace korvel
