#pragma once
// Whole files for tests: read back, or written as given.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace korvel::test {

// The file's bytes, or "<missing>" when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A full disk, as far as this process is concerned: while it lives, no file grows past
// `bytes` and a write beyond gives EFBIG instead of the signal.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        armed_ = getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        armed_ = armed_ && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool armed() const { return armed_; }

  private:
    rlimit saved_{};
    void (*handler_)(int) = SIG_DFL;
    bool armed_ = false;
};

} // namespace korvel::test
