#include "core/FileNames.h"

#include <algorithm>

namespace korvel {

namespace {

bool unfitForName(QChar c) {
    return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F ||
           c.category() == QChar::Other_Control;
}

// Removes the last character, a surrogate pair as one.
void chopCharacter(QString& text) {
    text.chop(1);
    if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
}

} // namespace

QString proposedFileName(const QList<FileNamePart>& input) {
    QList<FileNamePart> parts = input;
    QList<qsizetype> bytes;
    qsizetype total = 0;
    for (FileNamePart& part : parts) {
        for (QChar& c : part.text)
            if (unfitForName(c)) c = u'-';
        // A tracker's text longer than a whole name cannot stay whole anyway.
        if (part.fromTracker)
            while (part.text.size() > kMaxFileNameBytes)
                chopCharacter(part.text);
        bytes.append(part.text.toUtf8().size());
        total += bytes.back();
    }
    while (total > kMaxFileNameBytes) {
        qsizetype longest = -1;
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (parts[i].fromTracker && !parts[i].text.isEmpty() &&
                (longest < 0 || bytes[i] > bytes[longest]))
                longest = i;
        if (longest < 0) break; // the program's own parts alone are too long: left as they are
        chopCharacter(parts[longest].text);
        const qsizetype now = parts[longest].text.toUtf8().size();
        total -= bytes[longest] - now;
        bytes[longest] = now;
    }
    QString name;
    for (const FileNamePart& part : parts)
        name += part.text;
    qsizetype lead = 0;
    while (lead + 1 < name.size() && (name[lead] == u'-' || name[lead] == u'.'))
        ++lead;
    return name.mid(lead);
}

} // namespace korvel
