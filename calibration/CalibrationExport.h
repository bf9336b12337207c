#pragma once
// Writing a column's calibration table to a file: the fixed-width text table in
// Windows-1251 with CR LF line ends, the name proposed for it, and a CSV form of the same
// rows for spreadsheets. Locale and clock are parameters; nothing here reads the system's.

#include "calibration/CalibrationModel.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvel {

// What a calibration file is made of.
struct CalibrationTable {
    QString deviceId;   // the tracker the table was captured from ("-" while unknown)
    QString sensorName; // the source chosen in the column
    QString comment;
    QList<CalibrationRow> rows; // rows to write, in table order (hidden ones are left out)
};

// The table of a column as it would be written now; its ID is the tracker the table was
// captured from (CalibrationModel::tableDeviceId), "-" while that is unknown.
CalibrationTable calibrationTableOf(const CalibrationModel& model, int column);

// A cell of the text table: exactly width characters, the last one "|". A shorter text is
// centred in the first width - 1 characters (one space more on the left when the spare
// room is odd); a longer one is cut to width - 1 characters.
QString padCell(const QString& text, int width);

// The locale's long time format with hours, minutes and seconds only (no time zone).
QString calibrationLongTimeFormat(const QLocale& locale);

// Line 2's date and time: short date, a space, long time; the time is left out at
// 00:00:00.
QString calibrationDateTimeText(const QDateTime& now, const QLocale& locale);

// The lines of the text file, without line ends.
QStringList calibrationFileLines(const CalibrationTable& table, const QDateTime& now, const QLocale& locale);

// The lines encoded in Windows-1251, each followed by CR LF. The characters the file
// cannot hold (not in Windows-1251, or control characters that would break the
// table's lines) are named in refused, e.g. "«✓» U+2713 (комментарий)", and then the
// result is empty.
QByteArray encodeCalibrationFile(const CalibrationTable& table, const QDateTime& now, const QLocale& locale,
                                 QStringList* refused);

// The name offered in the save dialog: ID, "_", sensor, "_", date as dd-mm-yy, ".txt",
// every space removed. The ID comes from the tracker: it is made safe and cut to length as
// proposedFileName() does, so the name stays a plain file name inside the folder chosen.
QString proposedCalibrationFileName(const QString& deviceId, const QString& sensorName, const QDate& date);

// The CSV form: a title line and one line per row ("№;Время;Значение;Уровень"), then an
// empty line and the lines "ID устройства;…", "Дата и время;…" (as line 2 of the text
// file), "Датчик;…" and, last, "Комментарий;…". Fields are separated by ";" and quoted
// where needed; a reading or level written as a decimal number takes the locale's decimal
// separator; a text a spreadsheet would run as a formula (starting with "=", "+", "-",
// "@", tab or CR, and not a number) gets a leading "'". UTF-8 with a byte-order mark,
// CR LF after every line.
QByteArray encodeCalibrationCsv(const CalibrationTable& table, const QDateTime& now, const QLocale& locale);

// A CSV cell's text as a spreadsheet will take it: text = "'" + text when it starts with
// "=", "+", "-", "@", tab or CR and is not a number ("-12", "+3,5", "-0.25").
QString csvFormulaSafe(const QString& text);

struct ExportResult {
    bool ok = false;
    QString fileName;    // the file written, or meant to be written
    QString reason;      // empty on success: the system's reason, or why the text was refused
    QStringList refused; // the characters that kept the text from being written

    // "<file name>: <reason>", for the error box.
    QString message() const;
};

// Writes the text table to path through SafeSave: on any failure an existing file keeps
// its text (in a read-only folder the file is written directly and its old text put
// back); text with characters the file cannot hold is refused before anything is written.
ExportResult writeCalibrationFile(const QString& path, const CalibrationTable& table, const QDateTime& now,
                                  const QLocale& locale);
// The same for the CSV form.
ExportResult writeCalibrationCsv(const QString& path, const CalibrationTable& table, const QDateTime& now,
                                 const QLocale& locale);

enum class CalibrationFileKind { Text, Csv };

ExportResult writeCalibrationTable(const QString& path, const CalibrationTable& table, const QDateTime& now,
                                   const QLocale& locale, CalibrationFileKind kind);

// A column's table taken for writing, with the time it was taken and the name proposed for
// its file. A save dialog waits for the user while readings keep arriving and the page may
// be reset meanwhile: the file is made of what was taken.
struct CalibrationExportJob {
    int column = 0;
    quint64 serial = 0; // the table taken (CalibrationModel::tableSerial)
    QDateTime takenAt;  // line 2 of the file, and the date in the proposed name
    CalibrationTable table;
    QString proposedName; // proposedCalibrationFileName
};

// Takes the column's table (its visible rows, the tracker it was captured from, the sensor
// and the comment) for writing; nothing for a column outside 1 to 4 or without a visible row.
std::optional<CalibrationExportJob> takeCalibrationExport(const CalibrationModel& model, int column,
                                                          const QDateTime& now);

// Writes what was taken to path (writeCalibrationTable) and, after success only, completes
// the export (CalibrationModel::completeExport: the column returns to "выбрать" if it still
// shows that table, and fileWritten names the file). On failure nothing changes.
ExportResult writeCalibrationExport(CalibrationModel& model, const CalibrationExportJob& job,
                                    const QString& path, const QLocale& locale, CalibrationFileKind kind);

// The export of a column once the file name is chosen: takes the table and writes it
// (writeCalibrationExport). On failure the column keeps its table, comment and source. A
// column outside 1 to 4, or without a visible row, is not written.
ExportResult saveCalibrationTable(CalibrationModel& model, int column, const QString& path,
                                  const QDateTime& now, const QLocale& locale,
                                  CalibrationFileKind kind = CalibrationFileKind::Text);

} // namespace korvel
