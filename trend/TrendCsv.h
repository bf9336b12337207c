#pragma once
// A value over time as CSV for spreadsheets: a byte-order mark, the title line
// "время;значение", then one line per sample "hh:mm:ss.zzz;number" in the order given,
// the number with the locale's decimal separator (no group separators), CR LF after
// every line, UTF-8.

#include "trend/ValueHistory.h"

#include <QByteArray>
#include <QLocale>

#include <QString>

#include <memory>
#include <vector>

namespace korvel {

class SafeSave;

// Local time of day of a time in milliseconds since the epoch, "hh:mm:ss.zzz".
QString trendTimeText(qint64 epochMs);
// The number as shortest decimal text, with the locale's decimal separator.
QString trendValueText(double value, const QLocale& locale);

QByteArray trendCsvHeader();
QByteArray trendCsvRow(qint64 epochMs, double value, const QLocale& locale);
QByteArray encodeTrendCsv(const std::vector<TrendSample>& samples, const QLocale& locale);

// Writes samples to path atomically: either the whole file is there afterwards, or the
// file that was there stays as it was. Answers the reason of a failure, empty on success.
QString writeTrendCsv(const QString& path, const std::vector<TrendSample>& samples, const QLocale& locale);

// A CSV file written sample by sample as they come (a long capture need not be held in
// memory), made visible under its name only by commit().
class TrendCsvFile {
  public:
    TrendCsvFile(const QString& path, const QLocale& locale);
    ~TrendCsvFile();
    // Opens the temporary file and writes the title line; the reason of a failure, else empty.
    QString open();
    void append(qint64 epochMs, double value);
    // Puts the file in place; the reason of a failure (also of any earlier write), else empty.
    QString commit();
    qint64 rows() const { return rows_; }
    const QString& path() const { return path_; }

  private:
    QString path_;
    QLocale locale_;
    std::unique_ptr<SafeSave> file_;
    QByteArray buffer_;
    qint64 rows_ = 0;
    bool failed_ = false;
    QString error_;
    void flushBuffer();
};

} // namespace korvel
