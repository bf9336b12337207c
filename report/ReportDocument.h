#pragma once
// The service report as a document: HTML (one UTF-8 file, its pictures inlined) and A4
// pages (PDF, a printer) through QTextDocument. Qt Gui only: korvel-dump makes reports
// without a display.
//
// Every text that came from the tracker is escaped: tracker text is never markup.

#include "report/ReportSnapshot.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QTextDocument;

namespace korvel {

// The report's HTML; the plot of calibration table i (0-based) is the picture
// imageSource(i) names.
QString reportHtml(const ReportSnapshot& report, const std::function<QString(int table)>& imageSource);

// A calibration table's plot: level against reading, the steps against the table's trend
// drawn red and dashed (dashed lines stay visible in black and white).
QImage calibrationPlotImage(const ReportTable& table, QSize size = QSize(1200, 480));

// One UTF-8 HTML file with the plots inlined as data: addresses.
QByteArray reportHtmlFile(const ReportSnapshot& report);

// The document laid out for pages, its plots as resources; fonts hold Cyrillic.
std::unique_ptr<QTextDocument> reportDocument(const ReportSnapshot& report);

// Prints the report onto a paged device (a PDF writer, a printer), numbered pages.
void printReport(const ReportSnapshot& report, QPagedPaintDevice* device);

enum class ReportFormat { Pdf, Html };
// The format a file name asks for: ".html"/".htm" HTML, everything else PDF.
ReportFormat reportFormatFor(const QString& path);

// Writes the report atomically: the whole file, or nothing (an existing file stays as it
// was). Answers the reason of a failure, empty on success.
QString writeReport(const QString& path, const ReportSnapshot& report, ReportFormat format);
inline QString writeReport(const QString& path, const ReportSnapshot& report) {
    return writeReport(path, report, reportFormatFor(path));
}

} // namespace korvel
