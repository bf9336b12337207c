#pragma once
// What a service report holds: the page as it stands, read from the page's model and the
// calibration model, without widgets. The report document is made from this alone.

#include "calibration/CalibrationModel.h"
#include "calibration/CalibrationPoints.h"
#include "core/Colors.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace korvel {

class PageModel;

struct ReportCell {
    QString text;
    Rgb color = kBlack;
};

struct ReportRow {
    QString caption;
    QList<ReportCell> cells; // one, or one per column title
};

struct ReportSection {
    QString title;
    QStringList columns; // titles of the value columns, when a row has more than one
    QList<ReportRow> rows;
    QString note;     // below the rows ("Датчики не обнаружены", sensors without a row)
    QString link;     // an address to open (the position on the map), empty when none
    QString linkText; // what the link says
};

struct ReportTable {
    int column = 0; // 1 to 4
    QString source; // "LLS0 (уровень)"
    QString comment;
    QList<CalibrationRow> rows; // the visible rows
    QList<PlotPoint> points;
    QList<int> suspectRows;
};

// What the report says about its making.
struct ReportInfo {
    QDateTime createdAt;
    QString programVersion;
    QString port; // "COM1 (/dev/ttyUSB0)", "Воспроизведение: file.log", a capture's name
    QString comment;
};

struct ReportSnapshot {
    ReportInfo info;
    // Identity, as the page shows it.
    QString model, unitId, imei, firmware;
    // In the order the report shows them: identity, self-test, GSM, navigation, memory,
    // inputs and outputs, open sensor groups, supply.
    QList<ReportSection> sections;
    QList<ReportTable> calibration; // the columns with rows
};

ReportSnapshot buildReportSnapshot(const PageModel& values, const CalibrationModel* calibration,
                                   const ReportInfo& info);

// The position on OpenStreetMap, "https://www.openstreetmap.org/?mlat=…&mlon=…#map=17/…/…",
// from the latitude and longitude as shown (a decimal point or comma). Empty when they are
// not a position: not numbers, out of range, or both 0 (no fix).
QString openStreetMapLink(const QString& latitude, const QString& longitude);

// The name of a value colour, written beside it so a black-and-white print keeps it:
// "чёрный", "оливковый", "красный", "зелёный", "серый", else "#rrggbb".
QString colorName(Rgb color);

// The name offered for a report: as the saved log's (unit ID, IMEI, date and time, the
// tracker's texts made safe for a file name), with the given suffix ("pdf", "html").
QString proposedReportFileName(const QString& unitId, const QString& imei, const QDateTime& now,
                               const QLocale& locale, const QString& suffix);

} // namespace korvel
