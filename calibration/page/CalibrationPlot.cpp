#include "calibration/page/CalibrationPlot.h"

#include <QHelpEvent>
#include <QLineF>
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
    return QRectF(rect()).adjusted(34, 8, -10, -20);
}

QList<QPointF> CalibrationPlot::positions(const QList<PlotPoint>& points) const {
    QList<QPointF> out;
    if (points.isEmpty()) return out;
    auto [minX, maxX] = std::minmax_element(points.cbegin(), points.cend(),
                                            [](auto& a, auto& b) { return a.reading < b.reading; });
    auto [minY, maxY] = std::minmax_element(points.cbegin(), points.cend(),
                                            [](auto& a, auto& b) { return a.level < b.level; });
    const QRectF area = plotArea();
    const double spanX = maxX->reading - minX->reading;
    const double spanY = maxY->level - minY->level;
    for (const PlotPoint& p : points) {
        const double fx = spanX > 0 ? (p.reading - minX->reading) / spanX : 0.5;
        const double fy = spanY > 0 ? (p.level - minY->level) / spanY : 0.5;
        out.append({area.left() + fx * area.width(), area.bottom() - fy * area.height()});
    }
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
    p.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), 16), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("значение"));
    p.save();
    p.translate(area.left() - 20, area.bottom());
    p.rotate(-90);
    p.drawText(QRectF(0, 0, area.height(), 16), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("уровень"));
    p.restore();

    const QList<PlotPoint> points = calibrationPlotPoints(model_->rows(column_));
    const QList<QPointF> at = positions(points);
    const QList<int> suspect = calibrationSuspectRows(points);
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
        const QList<QPointF> at = positions(points);
        const QList<int> suspect = calibrationSuspectRows(points);
        QString tip;
        for (qsizetype i = 1; i < at.size(); ++i) {
            if (!suspect.contains(points[i].number)) continue;
            // Near the red step: its line or its end point.
            const QLineF step(at[i - 1], at[i]);
            const QPointF d = step.p2() - step.p1();
            const double len2 = QPointF::dotProduct(d, d);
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
