#include "app/MainForm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The application title; the main window's own caption is "Korvel Diagnost".
    QApplication::setApplicationName(QStringLiteral("Korvel Diagnost 0.91"));
    QApplication::setOrganizationName(QStringLiteral("Korvel"));
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    // --port PATH (repeatable) adds a device that discovery cannot see, e.g. a pseudo-terminal.
    korvel::MainWindow form(korvel::PortRegistry::portArguments(QApplication::arguments()));
    form.show();
    return app.exec();
}
