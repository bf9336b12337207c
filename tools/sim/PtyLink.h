// The simulator's end of the line: the master of a pseudo-terminal that it
// creates, or an existing terminal device. Never blocks for long: output that
// nobody reads is dropped, as on a real serial line.
#pragma once

#include <QByteArray>
#include <QString>

class TPtyLink {
  public:
    TPtyLink() = default;
    TPtyLink(const TPtyLink&) = delete;
    TPtyLink& operator=(const TPtyLink&) = delete;
    ~TPtyLink();

    // A new pseudo-terminal in raw mode; Path() is the terminal a reader opens.
    bool CreatePty(QString* Error);
    // An existing terminal (a real port, one end of a null-modem pair), raw, at BitRate.
    bool OpenDevice(const QString& Path, int BitRate, QString* Error);
    // A symbolic link to Path(), replacing an older link; removed again on destruction.
    bool MakeLink(const QString& LinkPath, QString* Error);

    QString Path() const { return FPath; }
    // For a pseudo-terminal: whether a reader has the other end open.
    bool ReaderPresent() const;
    // Writes Data while a reader is present, waiting at most TimeoutMs for room.
    // Returns the bytes written; the rest is dropped.
    qint64 Write(const QByteArray& Data, int TimeoutMs);
    // Waits up to TimeoutMs for bytes from the reader; empty when none came.
    QByteArray Read(int TimeoutMs);

  private:
    int FFd = -1;
    bool FIsPty = false;
    QString FPath;
    QString FLink;
};
