#pragma once
// Whole files for tests: read back, or written as given.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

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

} // namespace korvel::test
