#include "log/LogFile.h"

#include "core/SafeSave.h"
#include "core/TimeFormat.h"

#include <QFileInfo>

namespace korvel {

namespace {

// The date as the locale's short format writes it, when that is made of the digits 0-9 and
// separators only; otherwise (a month name, a year marker, other digits or direction marks)
// day, month and year in digits, which the name keeps whole.
QString nameDate(const QDate& date, const QLocale& locale) {
    const QString text = locale.toString(date, QLocale::ShortFormat);
    for (const QChar c : text)
        if (!(c >= u'0' && c <= u'9') && !(c.unicode() < 0x80 && (c.isPunct() || c.isSpace())))
            return date.toString(QStringLiteral("dd-MM-yyyy"));
    return text;
}

} // namespace

QString proposedTrackerFileName(const QString& unitId, const QString& imei, const QDateTime& now,
                                const QLocale& locale, const QString& suffix, const QString& what) {
    QString stamp = nameDate(now.date(), locale) + u'-' + locale.toString(now.time(), longTimeFormat(locale));
    for (QChar& c : stamp)
        if (c < u'0' || c > u'9') c = u'-';
    QList<FileNamePart> parts;
    if (!what.isEmpty()) parts.append({what + u'-'});
    parts.append({{unitId, true}, {QStringLiteral("-")}, {imei, true}, {u'-' + stamp + u'.' + suffix}});
    return proposedFileName(parts);
}

QString proposedLogFileName(const QString& unitId, const QString& imei, const QDateTime& now,
                            const QLocale& locale) {
    return proposedTrackerFileName(unitId, imei, now, locale, QStringLiteral("log"));
}

QString writeLogFile(const LogSnapshot& snapshot, const QString& path) {
    SafeSave file(path); // refuses a device node, a pipe or a folder
    if (!file.open()) return file.errorString();

    // Lines are gathered into a buffer of about this size before each write.
    constexpr qsizetype kBufferSize = 256 * 1024;
    QByteArray buffer;
    buffer.reserve(kBufferSize + 2);
    bool ok = true;
    const QString readError = snapshot.forEachLine([&](QByteArrayView line) {
        if (buffer.size() + line.size() + 2 > kBufferSize && !buffer.isEmpty()) {
            ok = file.write(buffer);
            buffer.resize(0);
        }
        buffer.append(line);
        buffer.append("\r\n", 2);
        return ok;
    });
    if (!readError.isEmpty()) {
        file.cancel(readError);
        return file.errorString();
    }
    buffer.append("\r\n", 2);
    if (ok && file.write(buffer) && file.commit()) return {};
    return file.errorString();
}

} // namespace korvel
