/*
 * Turns samples into CSV bytes and saves them, either all at once or row by row. Both ways build
 * their text from trendCsvHeader() and trendCsvRow(), so the same samples give the same bytes. A
 * TrendCsvFile needs open() first, then append() for each sample and commit() at the end. Its rows
 * gather in a buffer that goes to SafeSave in blocks, and a failed open or write is remembered,
 * stops further rows and is reported by commit().
 */
#include "trend/TrendCsv.h"
#include "core/SafeSave.h"

#include <QDateTime>
#include <QFileInfo>

#include <limits>

namespace korvel {

namespace {

constexpr qint64 kMsPerMinute = 60'000;
constexpr qint64 kMsPerDay = 86'400'000;

// The time of day in local time; the offset from UTC is looked up once per minute, as
// zone and daylight-saving changes fall on whole minutes.
int localMsOfDay(qint64 epochMs) {
    // No time falls in this minute, so a thread's first call looks the offset up. Each thread has
    // its own pair, which needs no lock.
    thread_local qint64 minute = std::numeric_limits<qint64>::min();
    thread_local qint64 offsetMs = 0;
    // Rounds down also before 1970, where plain division rounds towards zero: -1 ms belongs to
    // minute -1, not 0.
    const qint64 m = epochMs >= 0 ? epochMs / kMsPerMinute : (epochMs - kMsPerMinute + 1) / kMsPerMinute;
    if (m != minute) {
        minute = m;
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(epochMs).offsetFromUtc()) * 1000;
    }
    return int(((epochMs + offsetMs) % kMsPerDay + kMsPerDay) % kMsPerDay);
}

} // namespace

QString trendTimeText(qint64 epochMs) {
    const int ms = localMsOfDay(epochMs);
    char buf[12];
    const auto two = [&buf](int at, int v) {
        buf[at] = char('0' + v / 10);
        buf[at + 1] = char('0' + v % 10);
    };
    two(0, ms / 3'600'000);
    buf[2] = ':';
    two(3, ms / 60'000 % 60);
    buf[5] = ':';
    two(6, ms / 1000 % 60);
    buf[8] = '.';
    buf[9] = char('0' + ms % 1000 / 100);
    two(10, ms % 100);
    return QString::fromLatin1(buf, 12);
}

QString trendValueText(double value, const QLocale& locale) {
    // The 'f' format never uses an exponent, and shortest precision writes just the digits needed
    // to read the same double back.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const QString point = locale.decimalPoint();
    if (point != QLatin1String(".")) text.replace(u'.', point);
    return text;
}

QByteArray trendCsvHeader() {
    return QByteArray("\xEF\xBB\xBF") + QStringLiteral("время;значение").toUtf8() + "\r\n";
}

QByteArray trendCsvRow(qint64 epochMs, double value, const QLocale& locale) {
    return (trendTimeText(epochMs) + u';' + trendValueText(value, locale)).toUtf8() + "\r\n";
}

QByteArray encodeTrendCsv(const std::vector<TrendSample>& samples, const QLocale& locale) {
    QByteArray out = trendCsvHeader();
    // A row has 15 bytes besides its number (12 of time, the semicolon, CR LF), which leaves 9 for
    // the number; longer ones only make the array grow.
    out.reserve(out.size() + qsizetype(samples.size()) * 24);
    for (const TrendSample& s : samples)
        out += trendCsvRow(s.time, s.value, locale);
    return out;
}

QString writeTrendCsv(const QString& path, const std::vector<TrendSample>& samples, const QLocale& locale) {
    return saveFileSafely(path, encodeTrendCsv(samples, locale));
}

TrendCsvFile::TrendCsvFile(const QString& path, const QLocale& locale) : path_(path), locale_(locale) {}

TrendCsvFile::~TrendCsvFile() = default; // an uncommitted file is discarded

QString TrendCsvFile::open() {
    file_ = std::make_unique<SafeSave>(path_);
    if (!file_->open()) {
        failed_ = true;
        return error_ = file_->errorString();
    }
    buffer_ = trendCsvHeader();
    return {};
}

void TrendCsvFile::append(qint64 epochMs, double value) {
    if (!file_ || failed_) return;
    buffer_ += trendCsvRow(epochMs, value, locale_);
    ++rows_;
    if (buffer_.size() >= 64 * 1024) flushBuffer();
}

void TrendCsvFile::flushBuffer() {
    if (failed_ || buffer_.isEmpty()) return;
    if (!file_->write(buffer_)) {
        failed_ = true;
        error_ = file_->errorString();
    }
    buffer_.clear();
}

QString TrendCsvFile::commit() {
    if (!file_) return error_.isEmpty() ? QStringLiteral("файл не открыт") : error_;
    flushBuffer();
    if (failed_) return error_; // the save was cancelled by the failed write
    if (!file_->commit()) return file_->errorString();
    return {};
}

} // namespace korvel
