#pragma once
// Reading tracker captures and printing the "Логгер" page as text or JSON.

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvel::dump {

struct Entry {
    QString name;
    QString text;
    QString color; // "#rrggbb", empty for bars
    bool open = true;
};

struct PageDump {
    QList<Entry> fields;
    QList<Entry> captions;
    QList<Entry> bars;
};

// Control characters as \r, \n, \t (others \xHH), a backslash as "\\".
QString escape(const QString& text);

QByteArray formatTsv(const PageDump& dump);
QByteArray formatJson(const PageDump& dump);

} // namespace korvel::dump
