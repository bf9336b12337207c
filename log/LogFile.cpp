#include "log/LogFile.h"

#include "core/TimeFormat.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

namespace korvel {

QString proposedLogFileName(const QString& unitId, const QString& imei, const QDateTime& now,
                            const QLocale& locale) {
    QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + u'-' +
                    locale.toString(now.time(), longTimeFormat(locale));
    for (QChar& c : stamp)
        if (c < u'0' || c > u'9') c = u'-';
    // The tracker's texts are cut so the name stays within what every file system takes
    // (255 bytes); the date, time and ".log" are always kept whole.
    const QString tail = u'-' + stamp + QStringLiteral(".log");
    QString head = unitId + u'-' + imei;
    for (QChar& c : head)
        if (c == u'/' || c == QChar(0) || c.category() == QChar::Other_Control) c = u'-';
    if (head.startsWith(u'.')) head[0] = u'-';
    while (!head.isEmpty() && (head + tail).toUtf8().size() > kMaxFileNameBytes) {
        head.chop(1);
        if (!head.isEmpty() && head.back().isHighSurrogate()) head.chop(1);
    }
    return head + tail;
}

QString writeLogFile(const LogSnapshot& snapshot, const QString& path) {
    // Replacing a device node, a pipe or a folder with a regular file would "succeed"
    // while the data went nowhere the user meant.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return QStringLiteral("«%1» — не обычный файл (устройство, канал или папка)").arg(path);
    QSaveFile file(path);
    // Unbuffered: a short write (disk full, size limit) is seen at once, with the system's reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();

    // Lines are gathered into a buffer of about this size before each write.
    constexpr qsizetype kBufferSize = 256 * 1024;
    QByteArray buffer;
    buffer.reserve(kBufferSize + 2);
    const auto flush = [&] {
        qsizetype done = 0;
        while (done < buffer.size()) {
            const qint64 n = file.write(buffer.constData() + done, buffer.size() - done);
            if (n <= 0) return false;
            done += n;
        }
        buffer.resize(0);
        return true;
    };
    bool ok = true;
    const QString readError = snapshot.forEachLine([&](QByteArrayView line) {
        if (buffer.size() + line.size() + 2 > kBufferSize && !buffer.isEmpty()) ok = flush();
        buffer.append(line);
        buffer.append("\r\n", 2);
        return ok;
    });
    if (!readError.isEmpty()) {
        file.cancelWriting();
        return readError;
    }
    buffer.append("\r\n", 2);
    if (ok && flush() && file.commit()) return {};
    // Without a commit the temporary file is removed and an existing file stays as it was.
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
}

} // namespace korvel
