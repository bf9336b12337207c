// The simulator's end of the line: the master of a pseudo-terminal that it
// creates, or an existing terminal device. Never blocks for long: output that
// nobody reads is dropped, as on a real serial line.
#pragma once

#include <QByteArray>
#include <QString>

namespace korvel {

class PtyLink {
  public:
    PtyLink() = default;
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;
    ~PtyLink();

    // A new pseudo-terminal in raw mode; Path() is the terminal a reader opens.
    bool createPty(QString* error);
    // An existing terminal (a real port, one end of a null-modem pair), raw, at BitRate.
    bool openDevice(const QString& path, int bitRate, QString* error);
    // A symbolic link to Path(), replacing an older link; removed again on destruction.
    bool makeLink(const QString& linkPath, QString* error);

    QString path() const { return path_; }
    // For a pseudo-terminal: whether a reader has the other end open.
    bool readerPresent() const;
    // Writes Data while a reader is present, waiting at most TimeoutMs for room.
    // Returns the bytes written; the rest is dropped.
    qint64 write(const QByteArray& Data, int timeoutMs);
    // Waits up to TimeoutMs for bytes from the reader; empty when none came.
    QByteArray read(int timeoutMs);

  private:
    int fd_ = -1;
    bool isPty_ = false;
    QString path_;
    QString link_;
};

} // namespace korvel
