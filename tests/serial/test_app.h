// One QCoreApplication for the tests that need an event loop.
#pragma once

#include <QCoreApplication>

using namespace korvel;

inline void ensureCoreApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "serial_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop until done holds or ms milliseconds have passed; whether it held.
template <typename F> bool runEventsUntil(F done, int ms = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
