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
