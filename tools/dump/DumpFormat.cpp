/*
 * Turns a page dump into UTF-8 bytes, either as tab-separated lines or as indented JSON. Both
 * forms put fields first, then captions, then bars in the code, and treat bars apart because they
 * carry only a position. The text form relies on escape() to keep an entry on one line; the JSON
 * form leaves escaping to Qt.
 */
#include "tools/dump/DumpFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvel::dump {

QString escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            // The remaining control characters become two hex digits, padded with a zero: 0x01
            // gives "\x01" and 0x7F gives "\x7f".
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QByteArray formatTsv(const PageDump& dump) {
    QString out;
    for (const QList<Entry>* list : {&dump.fields, &dump.captions}) {
        for (const Entry& e : *list)
            out +=
                QStringLiteral("%1\t%2\t%3\t%4\n").arg(e.name, escape(e.text), e.color, e.open ? "1" : "0");
    }
    // Bar lines have two columns instead of four, so a reader can tell them apart by the column
    // count.
    for (const Entry& e : dump.bars)
        out += QStringLiteral("%1\t%2\n").arg(e.name, e.text);
    return out.toUtf8();
}

QByteArray formatJson(const PageDump& dump) {
    auto list = [](const QList<Entry>& entries, bool withColor) {
        QJsonArray array;
        for (const Entry& e : entries) {
            QJsonObject o{{"name", e.name}};
            if (withColor) {
                o.insert("text", e.text);
                o.insert("color", e.color);
                o.insert("open", e.open);
            } else {
                // Entry keeps a bar's position as text; here it becomes a JSON number again, and
                // text that is not a number would give 0.
                o.insert("position", e.text.toInt());
            }
            array.append(o);
        }
        return array;
    };
    QJsonObject root{{"fields", list(dump.fields, true)},
                     {"captions", list(dump.captions, true)},
                     {"bars", list(dump.bars, false)}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace korvel::dump
