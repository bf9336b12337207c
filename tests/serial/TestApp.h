// One QCoreApplication for the tests that need an event loop.
#pragma once

#include <QCoreApplication>

inline void EnsureCoreApp() {
    if (QCoreApplication::instance()) return;
    static int Argc = 1;
    static char Name[] = "serial_tests";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication App(Argc, Argv);
}
