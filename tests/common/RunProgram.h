#pragma once
// Runs one of the project's programs as a user would, without a display: a window
// cannot appear, so a program that tried to open one would fail here.

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace korvel::test {

struct Outcome {
    int code = -1; // -1 when the program crashed or did not end
    QByteArray out, err;
};

inline Outcome runWithoutDisplay(const QString& program, const QStringList& args, int timeoutMs = 120000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace korvel::test
