/*
 * Turns table rows into numeric points and finds the points where the reading did not follow the
 * level. The second function works on the first one's result and relies on its order, which is the
 * table's.
 */
#include "calibration/CalibrationPoints.h"

#include <cmath>

namespace korvel {

namespace {

bool toNumber(const QString& text, double* out) {
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    *out = t.toDouble(&ok);
    return ok && std::isfinite(*out);
}

int sign(double v) {
    return (v > 0) - (v < 0);
}

} // namespace

QList<PlotPoint> calibrationPlotPoints(const QList<CalibrationRow>& rows) {
    QList<PlotPoint> out;
    for (const CalibrationRow& r : rows) {
        PlotPoint p;
        p.number = r.number;
        if (r.visible && toNumber(r.value, &p.reading) && toNumber(r.level, &p.level)) out.append(p);
    }
    return out;
}

QList<int> calibrationSuspectRows(const QList<PlotPoint>& points) {
    QList<int> out;
    if (points.size() < 2) return out;
    // Readings going from 100 to 50 while levels go from 0 to 20 give -1 * 1 = -1, a falling
    // table; a step from 70 to 80 with a rising level gives 1 and is reported.
    int trend = sign(points.last().reading - points.first().reading) *
                sign(points.last().level - points.first().level);
    if (trend == 0) trend = 1;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const int levelStep = sign(points[i].level - points[i - 1].level);
        if (levelStep == 0) continue; // the same level twice says nothing about the sensor
        if (sign(points[i].reading - points[i - 1].reading) * levelStep != trend)
            out.append(points[i].number);
    }
    return out;
}

} // namespace korvel
