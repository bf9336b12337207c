#include "log/LogFile.h"

#include "core/TimeFormat.h"

#include <QSaveFile>

#include <cstring>

namespace korvel {

QString proposedLogFileName(const QString& unitId, const QString& imei, const QDateTime& now,
                            const QLocale& locale) {
    QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + u'-' +
                    locale.toString(now.time(), longTimeFormat(locale));
    for (QChar& c : stamp)
        if (c < u'0' || c > u'9') c = u'-';
    QString name = unitId + u'-' + imei + u'-' + stamp + QStringLiteral(".log");
    for (QChar& c : name)
        if (c == u'/' || c == QChar(0)) c = u'-';
    if (name.startsWith(u'.')) name[0] = u'-';
    return name;
}

QString writeLogFile(const LogSnapshot& snapshot, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();

    // Lines are gathered into a buffer of about this size before each write.
    constexpr qsizetype kBufferSize = 256 * 1024;
    QByteArray buffer;
    buffer.reserve(kBufferSize + 2);
    const auto flush = [&] {
        const bool ok = file.write(buffer) == buffer.size();
        buffer.resize(0);
        return ok;
    };
    bool ok = true;
    for (const auto& chunk : snapshot.chunks()) {
        for (qsizetype i = 0; ok && i < chunk->lineCount(); ++i) {
            const QByteArrayView line = chunk->line(i);
            if (buffer.size() + line.size() + 2 > kBufferSize && !buffer.isEmpty()) ok = flush();
            buffer.append(line);
            buffer.append("\r\n", 2);
        }
    }
    buffer.append("\r\n", 2);
    if (ok && flush() && file.commit()) return {};
    // Without a commit the temporary file is removed and an existing file stays as it was.
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
}

} // namespace korvel
