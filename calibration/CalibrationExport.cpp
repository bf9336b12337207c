/*
 * Turns one column's calibration table into a file, either fixed-width Windows-1251 text or
 * semicolon-separated UTF-8 CSV, and tells the model once the file is written.
 * takeCalibrationExport copies the rows, comment and serial out of the model, and
 * writeCalibrationExport later formats that copy, so changes made on the page in between do not
 * reach the file. The text form refuses a table with characters it cannot hold before touching the
 * disk, while the CSV form escapes its cells instead. The model is changed only through
 * completeExport, after a successful save.
 */
#include "calibration/CalibrationExport.h"

#include "core/FileNames.h"
#include "core/SafeSave.h"
#include "core/TimeFormat.h"

#include <QStringEncoder>

#include <algorithm>
#include <vector>

namespace korvel {

namespace {

// Equals the sum of the column widths in calibrationFileLines, 6 + 11 + 11 + 11, so the rules and
// the sensor line end flush with the rows. Change them together.
constexpr int lineWidth = 39;

QString hyphens() {
    return QString(lineWidth, u'-');
}

// A character the text file cannot carry: outside Windows-1251, or a control character
// (a line break or tab would break the table's lines).
bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

// Four hexadecimal digits are a minimum: a tab gives U+0009, and code points above U+FFFF print
// longer. A control character is named by its code alone, since showing it would break the
// message.
QString describe(char32_t c) {
    const QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    if (isControl(c)) return code;
    return QStringLiteral("«") + QString::fromUcs4(&c, 1) + QStringLiteral("» ") + code;
}

// Adds to refused every character of text that the file cannot hold, once each, with
// where it was found.
void checkText(const QString& text, const QString& where, QStringList* refused) {
    // The encoder reports no error for control characters, as Windows-1251 has them, so they need
    // a test of their own.
    const bool hasControl =
        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isControl(c.unicode()); });
    QStringEncoder whole("windows-1251");
    const QByteArray encoded = whole.encode(text); // encode() converts only when its result is taken
    if (!hasControl && !whole.hasError()) return;
    // The slow pass runs only for a text already known to hold a bad character. It goes by code
    // points, not UTF-16 units, so a character outside the basic plane is reported once and whole.
    std::vector<char32_t> seen;
    for (char32_t c : text.toUcs4()) {
        bool bad = isControl(c);
        if (!bad) {
            // A new encoder for each character, because hasError() stays set after the first
            // failure and would mark the good characters that follow.
            QStringEncoder encoder("windows-1251");
            const QByteArray one = encoder.encode(QString::fromUcs4(&c, 1));
            bad = encoder.hasError();
        }
        if (!bad || std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        refused->append(describe(c) + QStringLiteral(" (") + where + u')');
    }
}

// A reading or level written as a decimal number ("-12.5", "7,25") with the locale's
// decimal separator; any other text as it is.
QString csvNumber(const QString& text, const QLocale& locale) {
    // Position of the one separator allowed. "12.5" sets it to 2 and gives "12" + decimal point +
    // "5"; "1.2.3", ".5" and "5." are returned as typed.
    qsizetype separator = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') continue;
        if (i == 0 && c == u'-' && text.size() > 1) continue;
        if ((c == u'.' || c == u',') && separator < 0 && i > 0 && i + 1 < text.size()) {
            separator = i;
            continue;
        }
        return text;
    }
    if (separator < 0) return text;
    return text.left(separator) + locale.decimalPoint() + text.mid(separator + 1);
}

// "-12", "+3,5", "0.25": a sign, digits and at most one decimal separator between digits.
bool isPlainNumber(const QString& text) {
    // A lone sign leaves digits false and is no number. "-12" and "+3,5" pass; "5." fails because
    // a separator needs a character after it, and "-.5" because it needs a digit before it.
    qsizetype i = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    bool digits = false, separator = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
        } else if ((c == u'.' || c == u',') && digits && !separator && i + 1 < text.size()) {
            separator = true;
        } else {
            return false;
        }
    }
    return digits;
}

// Quotes only when the text holds a separator, a quote or a line break, and doubles the inner
// quotes: a;"b" becomes "a;""b""".
QString csvField(const QString& text) {
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

CalibrationTable calibrationTableOf(const CalibrationModel& model, int column) {
    const QString id = model.tableDeviceId(column);
    return {id.isEmpty() ? QStringLiteral("-") : id, model.selection(column), model.comment(column),
            model.visibleRows(column)};
}

QString csvFormulaSafe(const QString& text) {
    if (text.isEmpty()) return text;
    const QChar first = text.front();
    const bool runs =
        first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
    // The "-" that stands for an unknown tracker is no number either, so it is written as "'-",
    // while "-12" stays a number.
    return runs && !isPlainNumber(text) ? u'\'' + text : text;
}

QString padCell(const QString& text, int width) {
    if (width <= 0) return {};
    const qsizetype length = text.size();
    // A text of exactly width characters already takes the cutting branch, since the last place
    // belongs to the bar. With "Время" in 11 places, left is (11 - 5) / 2 = 3 and 11 - 5 - 3 - 1 =
    // 2 spaces follow.
    if (length < width) {
        const qsizetype left = (width - length) / 2;
        return QString(left, u' ') + text + QString(width - length - left - 1, u' ') + u'|';
    }
    return text.left(width - 1) + u'|';
}

QString calibrationLongTimeFormat(const QLocale& locale) {
    return longTimeFormat(locale);
}

QString calibrationDateTimeText(const QDateTime& now, const QLocale& locale) {
    QString text = locale.toString(now.date(), QLocale::ShortFormat);
    const QTime time = now.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += u' ' + locale.toString(time, calibrationLongTimeFormat(locale));
    return text;
}

QStringList calibrationFileLines(const CalibrationTable& table, const QDateTime& now, const QLocale& locale) {
    QStringList lines;
    lines << QStringLiteral("ID устройства: ") + table.deviceId;
    lines << QStringLiteral("Дата и время: ") + calibrationDateTimeText(now, locale);
    lines << QString();
    lines << hyphens();
    lines << padCell(QStringLiteral("Датчик: ") + table.sensorName, lineWidth);
    lines << hyphens();
    lines << padCell(QStringLiteral("№"), 6) + padCell(QStringLiteral("Время"), 11) +
                 padCell(QStringLiteral("Значение"), 11) + padCell(QStringLiteral("Уровень"), 11);
    lines << hyphens();
    for (const CalibrationRow& row : table.rows) {
        if (!row.visible) continue;
        lines << padCell(QString::number(row.number), 6) + padCell(row.time, 11) + padCell(row.value, 11) +
                     padCell(row.level, 11);
    }
    lines << hyphens();
    lines << QString();
    lines << QStringLiteral("Комментарии: ") + table.comment;
    return lines;
}

QByteArray encodeCalibrationFile(const CalibrationTable& table, const QDateTime& now, const QLocale& locale,
                                 QStringList* refused) {
    QStringList bad;
    checkText(table.deviceId, QStringLiteral("ID устройства"), &bad);
    checkText(table.sensorName, QStringLiteral("датчик"), &bad);
    for (const CalibrationRow& row : table.rows) {
        if (!row.visible) continue;
        // The three cells are checked as one text, so a character found in two of them is named
        // once for the row.
        checkText(row.time + row.value + row.level, QStringLiteral("строка %1").arg(row.number), &bad);
    }
    checkText(table.comment, QStringLiteral("комментарий"), &bad);
    if (refused) *refused = bad;
    if (!bad.isEmpty()) return {};

    QStringEncoder encoder("windows-1251");
    QByteArray bytes;
    for (const QString& line : calibrationFileLines(table, now, locale)) {
        bytes += encoder.encode(line);
        bytes += "\r\n";
    }
    return bytes;
}

// The underscores belong to the sensor part, which is not marked for cutting: "LLS1 (уровень)"
// gives "_LLS1(уровень)_".
QString proposedCalibrationFileName(const QString& deviceId, const QString& sensorName, const QDate& date) {
    // Spaces go from the whole name; the tracker's identifier is what is cut for length.
    return proposedFileName({{QString(deviceId).remove(u' '), true},
                             {u'_' + QString(sensorName).remove(u' ') + u'_'},
                             {date.toString(QStringLiteral("dd-MM-yy")) + QStringLiteral(".txt")}});
}

QByteArray encodeCalibrationCsv(const CalibrationTable& table, const QDateTime& now, const QLocale& locale) {
    // The order matters: the apostrophe is put in before quoting, so "=A1;2" becomes "'=A1;2"
    // inside the quotes. Quoted first, the text would begin with a quote mark and the formula test
    // would miss it.
    const auto cell = [](const QString& text) { return csvField(csvFormulaSafe(text)); };
    QStringList lines;
    lines << QStringLiteral("№;Время;Значение;Уровень");
    for (const CalibrationRow& row : table.rows) {
        if (!row.visible) continue;
        // csvNumber runs first; isPlainNumber takes both "." and ",", so a negative reading such
        // as "-12.5" turned into "-12,5" gets no apostrophe.
        lines << QString::number(row.number) + u';' + cell(row.time) + u';' +
                     cell(csvNumber(row.value, locale)) + u';' + cell(csvNumber(row.level, locale));
    }
    // What the text file says around its table, after the rows so that the table stays a
    // plain range from the first line.
    lines << QString();
    lines << QStringLiteral("ID устройства;") + cell(table.deviceId);
    lines << QStringLiteral("Дата и время;") + cell(calibrationDateTimeText(now, locale));
    lines << QStringLiteral("Датчик;") + cell(table.sensorName);
    lines << QStringLiteral("Комментарий;") + cell(table.comment);
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

QString ExportResult::message() const {
    QString text = fileName + QStringLiteral(": ") + reason;
    if (!refused.isEmpty()) text += QStringLiteral("\n") + refused.join(u'\n');
    return text;
}

ExportResult writeCalibrationFile(const QString& path, const CalibrationTable& table, const QDateTime& now,
                                  const QLocale& locale) {
    ExportResult result;
    result.fileName = path;
    const QByteArray bytes = encodeCalibrationFile(table, now, locale, &result.refused);
    if (!result.refused.isEmpty()) {
        result.reason = QStringLiteral("таблица не записана: в тексте есть символы, которые нельзя "
                                       "записать в файл (кодировка Windows-1251, без управляющих символов)");
        return result;
    }
    // saveFileSafely returns an empty text on success, so ok and an empty reason go together.
    result.reason = saveFileSafely(path, bytes);
    result.ok = result.reason.isEmpty();
    return result;
}

ExportResult writeCalibrationCsv(const QString& path, const CalibrationTable& table, const QDateTime& now,
                                 const QLocale& locale) {
    ExportResult result;
    result.fileName = path;
    result.reason = saveFileSafely(path, encodeCalibrationCsv(table, now, locale));
    result.ok = result.reason.isEmpty();
    return result;
}

ExportResult writeCalibrationTable(const QString& path, const CalibrationTable& table, const QDateTime& now,
                                   const QLocale& locale, CalibrationFileKind kind) {
    return kind == CalibrationFileKind::Csv ? writeCalibrationCsv(path, table, now, locale)
                                            : writeCalibrationFile(path, table, now, locale);
}

std::optional<CalibrationExportJob> takeCalibrationExport(const CalibrationModel& model, int column,
                                                          const QDateTime& now) {
    if (column < 1 || column > tarColumnCount || !model.canExport(column)) return std::nullopt;
    CalibrationExportJob job;
    job.column = column;
    // Serial and rows are taken in the same call, so completeExport can later tell whether the
    // column still holds this very table.
    job.serial = model.tableSerial(column);
    job.takenAt = now;
    job.table = calibrationTableOf(model, column);
    job.proposedName = proposedCalibrationFileName(job.table.deviceId, job.table.sensorName, now.date());
    return job;
}

ExportResult writeCalibrationExport(CalibrationModel& model, const CalibrationExportJob& job,
                                    const QString& path, const QLocale& locale, CalibrationFileKind kind) {
    // Formats with takenAt, not the time of saving, so the file's date matches the proposed name
    // however long the dialog stayed open.
    const ExportResult result = writeCalibrationTable(path, job.table, job.takenAt, locale, kind);
    if (result.ok) model.completeExport(job.column, job.serial, path);
    return result;
}

ExportResult saveCalibrationTable(CalibrationModel& model, int column, const QString& path,
                                  const QDateTime& now, const QLocale& locale, CalibrationFileKind kind) {
    const std::optional<CalibrationExportJob> job = takeCalibrationExport(model, column, now);
    // Also reached for a column number out of range; the result keeps ok at false and nothing is
    // written.
    if (!job) {
        ExportResult result;
        result.fileName = path;
        result.reason = QStringLiteral("в таблице колонки %1 нет строк").arg(column);
        return result;
    }
    return writeCalibrationExport(model, *job, path, locale, kind);
}

} // namespace korvel
