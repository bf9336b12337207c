/*
 * Builds the report as one HTML text and uses it for both output formats. The caller of reportHtml
 * supplies the image source for each calibration table: the HTML file carries its plots inside as
 * data URIs, while the text document finds them as named resources and is then printed to PDF.
 * Both draw the plots with the same function. Text from the snapshot is escaped where it is put
 * into the markup, and writeReport saves the finished bytes in one step.
 */
#include "report/ReportDocument.h"

#include "core/SafeSave.h"
#include "core/TimeFormat.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

const QString kFontFamily = QStringLiteral("DejaVu Sans");
constexpr int kPlotWidthOnPage = 560; // the plot's width in the document, in CSS pixels

// Quotes are escaped along with the angle brackets and ampersands, so the result also fits inside
// a double-quoted attribute such as href.
QString esc(const QString& text) {
    return text.toHtmlEscaped();
}

// The mask drops the alpha byte and the padding keeps leading zeros: 0xFF00FF00 becomes 00FF00 and
// prints as "#00ff00", where unpadded it would be "#ff00".
QString cssColor(Rgb color) {
    return QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// A value in its colour; a colour other than the normal black is also named, so a
// black-and-white print keeps it. The reset look ("-") has no state to name.
QString valueHtml(const ReportCell& cell) {
    // Colour and text go in with a single arg call, so a "%1" inside the value's text is not taken
    // for a marker. Chained calls would replace it.
    QString out =
        QStringLiteral("<span style=\"color:%1\">%2</span>").arg(cssColor(cell.color), esc(cell.text));
    // The alpha is filled in before comparing, so 0x00000000 and 0xFF000000 both count as black
    // and get no colour name.
    if ((cell.color | 0xFF000000) != kBlack && cell.text.trimmed() != QLatin1String("-"))
        out += QStringLiteral(" <span style=\"color:#555555; font-size:small\">(%1)</span>")
                   .arg(colorName(cell.color));
    return out;
}

QString dateTimeText(const QDateTime& t) {
    const QLocale locale;
    return locale.toString(t.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(t.time(), longTimeFormat(locale));
}

// Only the caption is escaped here. The value goes in as markup, so the caller must escape it
// first, as reportHtml does.
QString infoRow(const QString& caption, const QString& value) {
    return QStringLiteral("<tr><td style=\"color:#555555\">%1</td><td>%2</td></tr>").arg(esc(caption), value);
}

// A section without rows gets no table at all, not even its column heads, but its link and note
// still follow the title.
QString sectionHtml(const ReportSection& s) {
    QString out = QStringLiteral("<h2 style=\"margin-top:14px\">%1</h2>\n").arg(esc(s.title));
    if (!s.rows.isEmpty()) {
        out += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                              "style=\"border-collapse:collapse; "
                              "border-color:#999999\">\n");
        if (!s.columns.isEmpty()) {
            // The empty head stands over the caption column, so the first column title lands above
            // the first cell.
            out += QStringLiteral("<tr><th align=\"left\" width=\"40%\"></th>");
            for (const QString& c : s.columns)
                out += QStringLiteral("<th align=\"left\">%1</th>").arg(esc(c));
            out += QStringLiteral("</tr>\n");
        }
        for (const ReportRow& r : s.rows) {
            out +=
                QStringLiteral("<tr><td width=\"40%\" style=\"color:#444444\">%1</td>").arg(esc(r.caption));
            for (const ReportCell& c : r.cells)
                out += QStringLiteral("<td>%1</td>").arg(valueHtml(c));
            out += QStringLiteral("</tr>\n");
        }
        out += QStringLiteral("</table>\n");
    }
    // The second marker is used twice, as the target and as the visible text, so the address can
    // still be read on paper.
    if (!s.link.isEmpty())
        out += QStringLiteral("<p>%1: <a href=\"%2\">%2</a></p>\n").arg(esc(s.linkText), esc(s.link));
    if (!s.note.isEmpty()) out += QStringLiteral("<p>%1</p>\n").arg(esc(s.note));
    return out;
}

QString tableHtml(const ReportTable& t, const QString& imageSource) {
    // The number goes in first and the free text last: a percent sign in the source then meets no
    // further arg call.
    QString out = QStringLiteral("<h3>Датчик %1: %2</h3>\n").arg(t.column).arg(esc(t.source));
    out += QStringLiteral(
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" style=\"border-collapse:collapse; "
        "border-color:#999999\">\n<tr><th>№</th><th>Время</th><th>Значение</th><th>Уровень</th><th></th></"
        "tr>\n");
    for (const CalibrationRow& r : t.rows) {
        // Rows are matched by their own number, not by their position in the list, so suspectRows
        // must hold row numbers.
        const bool suspect = t.suspectRows.contains(r.number);
        out +=
            QStringLiteral("<tr><td align=\"right\">%1</td><td>%2</td><td align=\"right\">%3</td>"
                           "<td align=\"right\">%4</td><td>%5</td></tr>\n")
                .arg(r.number)
                .arg(esc(r.time), esc(r.value), esc(r.level),
                     suspect ? QStringLiteral("<span style=\"color:#ff0000\">против тренда (красный)</span>")
                             : QString());
    }
    out += QStringLiteral("</table>\n");
    // One point makes no step to draw, so the picture is shown from two points on. The image
    // source goes in before the numbers, which works because neither base64 text nor a
    // "plot-1.png" name contains a percent sign.
    if (t.points.size() >= 2)
        out += QStringLiteral("<p><img src=\"%1\" width=\"%2\" alt=\"График тарировки датчика %3\"></p>\n")
                   .arg(esc(imageSource))
                   .arg(kPlotWidthOnPage)
                   .arg(t.column);
    if (!t.suspectRows.isEmpty())
        out += QStringLiteral("<p>Шаги против тренда таблицы (красная пунктирная линия): строки %1.</p>\n")
                   .arg([&] {
                       QStringList n;
                       for (int r : t.suspectRows)
                           n << QString::number(r);
                       return n.join(QStringLiteral(", "));
                   }());
    out += QStringLiteral("<p>Комментарий: %1</p>\n")
               .arg(t.comment.isEmpty() ? QStringLiteral("—") : esc(t.comment));
    return out;
}

QString multiline(const QString& text) {
    // Escaping has to come before the line breaks go in, or the new tags would be escaped as well:
    // "a<b", a newline and "c" give "a&lt;b<br>c".
    QString out = esc(text);
    out.replace(u'\n', QStringLiteral("<br>"));
    return out;
}

// The buffer writes straight into the byte array, so the PNG is complete there once save returns.
// Embedding it lets the HTML file travel without separate pictures.
QString pngDataUri(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Table 0 is named "plot-1.png". The document's resources and its image tags both take their names
// from here, so the two cannot drift apart.
QString plotResourceName(int table) {
    return QStringLiteral("plot-%1.png").arg(table + 1);
}

} // namespace

// Calls imageSource once for each calibration table, in order and with indexes from 0, even for a
// table too short to show its plot.
QString reportHtml(const ReportSnapshot& report, const std::function<QString(int table)>& imageSource) {
    const QString title = QStringLiteral("Отчёт о проверке трекера");
    QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1 %2</title>\n"
            "<style>\nbody { font-family: '%3', Arial, sans-serif; font-size: 9pt; }\n"
            "h1 { font-size: 15pt; } h2 { font-size: 11pt; margin-top: 12pt; } h3 { font-size: 10pt; }\n"
            "td, th { vertical-align: top; }\n</style>\n</head>\n<body>\n")
            .arg(esc(title), esc(report.unitId), kFontFamily);
    html += QStringLiteral("<h1>%1</h1>\n").arg(esc(title));
    html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">\n");
    html += infoRow(QStringLiteral("Дата и время:"), esc(dateTimeText(report.info.createdAt)));
    html += infoRow(QStringLiteral("Программа:"), esc(report.info.programVersion));
    html += infoRow(QStringLiteral("Порт:"), esc(report.info.port));
    html += QStringLiteral("</table>\n");
    html += QStringLiteral("<p style=\"color:#555555; font-size:small\">Цвет значения: чёрный — норма; "
                           "оливковый — сомнительно или "
                           "предупреждение; красный — неисправность или предел пройден; зелёный — этап GSM "
                           "идёт; серый — нет значения "
                           "или задания. Цвет, кроме чёрного, назван словом рядом со значением.</p>\n");
    for (const ReportSection& s : report.sections)
        html += sectionHtml(s);
    // Tables with their plots start a page of their own rather than leave the title alone
    // at the foot of one.
    html += report.calibration.isEmpty()
                ? QStringLiteral("<h2 style=\"margin-top:14px\">Тарировка</h2>\n")
                : QStringLiteral("<h2 style=\"page-break-before:always\">Тарировка</h2>\n");
    if (report.calibration.isEmpty()) html += QStringLiteral("<p>Таблиц тарировки нет.</p>\n");
    for (int i = 0; i < report.calibration.size(); ++i)
        html += tableHtml(report.calibration[i], imageSource(i));
    // Trimming only decides whether there is a comment: one made of blanks prints as a dash, while
    // any other keeps its own spacing and line breaks.
    html += QStringLiteral("<h2 style=\"margin-top:14px\">Комментарий</h2>\n<p>%1</p>\n")
                .arg(report.info.comment.trimmed().isEmpty() ? QStringLiteral("—")
                                                             : multiline(report.info.comment));
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

// Places each point by its share of the reading and level ranges, then draws axes, range ends,
// steps and numbered dots in that order, so the dots cover the line joints. A table without points
// gives a blank white image.
QImage calibrationPlotImage(const ReportTable& table, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At a height of 480 px a unit is 2 px, and margins, line widths and dots double with it. The
    // font follows too, but never drops below 8 px: at 120 px the computed 5 becomes 8.
    const double unit = size.height() / 240.0; // the drawing is made for 240 px, scaled
    QFont font(kFontFamily);
    font.setPixelSize(std::max(8, int(11 * unit)));
    p.setFont(font);
    const QFontMetricsF fm(font);
    // The left margin has room for eight digits, the precision of the range labels; the right one
    // for a three-digit point number beside the last dot. The 2.6 text heights below hold the
    // range ends and the axis title under them.
    const QRectF area(
        QPointF(fm.horizontalAdvance(QStringLiteral("00000000")) + 10 * unit, 10 * unit + fm.height()),
        QPointF(size.width() - 14 * unit - fm.horizontalAdvance(QStringLiteral("000")),
                size.height() - 2.6 * fm.height()));
    const QList<PlotPoint>& points = table.points;
    // This must come before the searches below: in an empty list they return the end iterator,
    // which may not be dereferenced.
    if (points.isEmpty()) return image;
    const auto [minX, maxX] = std::minmax_element(points.cbegin(), points.cend(),
                                                  [](auto& a, auto& b) { return a.reading < b.reading; });
    const auto [minY, maxY] = std::minmax_element(points.cbegin(), points.cend(),
                                                  [](auto& a, auto& b) { return a.level < b.level; });
    const double x0 = minX->reading, y0 = minY->level;
    const double spanX = maxX->reading - x0, spanY = maxY->level - y0;
    // A range of zero width puts the points in the middle instead of dividing by zero. With
    // readings from 100 to 300, a reading of 150 lies at 0.25 of the width. The level is
    // subtracted from the bottom edge because the image's y grows downwards.
    const auto at = [&](const PlotPoint& pt) {
        const double fx = spanX > 0 ? (pt.reading - x0) / spanX : 0.5;
        const double fy = spanY > 0 ? (pt.level - y0) / spanY : 0.5;
        return QPointF(area.left() + fx * area.width(), area.bottom() - fy * area.height());
    };
    // Axes with the ends of both ranges.
    p.setPen(QPen(QColor(128, 128, 128), unit));
    p.drawLine(area.bottomLeft(), area.topLeft());
    p.drawLine(area.bottomLeft(), area.bottomRight());
    QLocale locale;
    // A reading of 12000 prints as 12000, with the locale's decimal sign but no separator between
    // the thousands.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto number = [&](double v) { return locale.toString(v, 'g', 8); };
    p.setPen(Qt::black);
    p.drawText(QRectF(0, area.top() - fm.height() / 2, area.left() - 6 * unit, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, number(maxY->level));
    p.drawText(QRectF(0, area.bottom() - fm.height() / 2, area.left() - 6 * unit, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, number(minY->level));
    // The lowest reading is centred under the axis corner, while the highest ends flush with the
    // right edge of the plot, so a long number cannot run out of the image.
    p.drawText(QRectF(area.left() - 100 * unit, area.bottom() + 3 * unit, 200 * unit, fm.height()),
               Qt::AlignHCenter | Qt::AlignTop, number(minX->reading));
    p.drawText(QRectF(area.right() - 200 * unit, area.bottom() + 3 * unit, 200 * unit, fm.height()),
               Qt::AlignRight | Qt::AlignTop, number(maxX->reading));
    p.setPen(QColor(80, 80, 80));
    p.drawText(QRectF(area.left(), area.bottom() + 3 * unit + fm.height(), area.width(), fm.height()),
               Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("значение"));
    // After the turn, x runs up the page and y runs to the right, so the text box is as wide as
    // the plot is high and is centred on the moved origin. Without the restore, all the steps and
    // dots that follow would be turned too.
    p.save();
    p.translate(2 * unit, area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-area.height() / 2, 0, area.height(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("уровень"));
    p.restore();
    // Steps: the table's trend in green, a step against it red and dashed.
    for (qsizetype i = 1; i < points.size(); ++i) {
        // A step belongs to the row it leads to: if row 5 is suspect, the line from the point
        // before it to point 5 is the red one.
        const bool bad = table.suspectRows.contains(points[i].number);
        QPen pen(bad ? QColor(255, 0, 0) : QColor(0, 96, 0), (bad ? 3.0 : 2.0) * unit);
        if (bad) pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.drawLine(at(points[i - 1]), at(points[i]));
    }
    for (const PlotPoint& pt : points) {
        const bool bad = table.suspectRows.contains(pt.number);
        // The dot is filled without an outline; the pen set after it is for the number alone.
        p.setPen(Qt::NoPen);
        p.setBrush(bad ? QColor(255, 0, 0) : QColor(0, 96, 0));
        p.drawEllipse(at(pt), 3 * unit, 3 * unit);
        p.setPen(QColor(60, 60, 60));
        p.drawText(at(pt) + QPointF(4 * unit, -4 * unit), QString::number(pt.number));
    }
    return image;
}

// The pictures are encoded in table order before the HTML is built, so the index passed to the
// callback is also the index in this list.
QByteArray reportHtmlFile(const ReportSnapshot& report) {
    QStringList images;
    for (const ReportTable& t : report.calibration)
        images << pngDataUri(calibrationPlotImage(t));
    return reportHtml(report, [&](int i) { return images.value(i); }).toUtf8();
}

std::unique_ptr<QTextDocument> reportDocument(const ReportSnapshot& report) {
    auto doc = std::make_unique<QTextDocument>();
    QFont font(kFontFamily);
    font.setPointSizeF(9);
    doc->setDefaultFont(font);
    for (int i = 0; i < report.calibration.size(); ++i)
        doc->addResource(QTextDocument::ImageResource, QUrl(plotResourceName(i)),
                         calibrationPlotImage(report.calibration[i]));
    // The plots are already registered under the same names, so each image tag finds its picture
    // in the document and no file is read.
    doc->setHtml(reportHtml(report, plotResourceName));
    doc->setMetaInformation(QTextDocument::DocumentTitle,
                            QStringLiteral("Отчёт о проверке трекера %1").arg(report.unitId));
    return doc;
}

void printReport(const ReportSnapshot& report, QPagedPaintDevice* device) {
    // The temporary document lives until the end of this statement, so it is still there for the
    // whole of the printing. The device stays the caller's.
    reportDocument(report)->print(device);
}

// Upper and lower case are alike, so "a.HTM" is HTML. Any other ending, or none, means PDF.
ReportFormat reportFormatFor(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm") ? ReportFormat::Html
                                                                             : ReportFormat::Pdf;
}

// The target is checked before the costly layout, and a non-empty reason from that check is
// returned as it is. Otherwise the caller gets whatever saveFileSafely returns.
QString writeReport(const QString& path, const ReportSnapshot& report, ReportFormat format) {
    if (QString refused = notRegularFileReason(path); !refused.isEmpty()) return refused;
    // Laid out in memory first: the file is written whole through SafeSave, or not at all.
    QByteArray bytes;
    if (format == ReportFormat::Html) {
        bytes = reportHtmlFile(report);
    } else {
        // The writer is declared after the buffer and so is destroyed before it; both are gone
        // when this block ends, before the bytes are saved.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Page size, margins and resolution have to be set before printing starts, because the
        // document is laid out for the page the writer reports.
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter); // the document keeps 2 cm
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("Отчёт о проверке трекера %1").arg(report.unitId));
        writer.setCreator(report.info.programVersion);
        printReport(report, &writer);
    }
    return saveFileSafely(path, bytes);
}

} // namespace korvel
