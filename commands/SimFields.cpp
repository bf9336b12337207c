#include "commands/SimFields.h"

#include <QList>

namespace korvel {

namespace {

constexpr std::string_view pinPrefix(Sim sim) {
    return sim == Sim::First ? "\r>S 6;" : "\r>S 14;";
}
constexpr std::string_view accessPrefix(Sim sim) {
    return sim == Sim::First ? "\r>S ISS1 " : "\r>S ISS2 ";
}

QByteArray bytesOf(std::string_view s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Characters as the tracker counts them: one per code point (a surrogate pair is one).
qsizetype characterCount(QStringView text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())) ++n;
    return n;
}

bool hasControlCharacter(QStringView text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

// The line without its framing: drops one leading CR and a trailing LF (with a CR before it).
QByteArrayView unframed(QByteArrayView sent) {
    if (sent.startsWith('\r')) sent = sent.sliced(1);
    if (sent.endsWith('\n')) sent.chop(1);
    if (sent.endsWith('\r')) sent.chop(1);
    return sent;
}

} // namespace

// ---- PIN fields.

QString pinValue(QStringView displayText) {
    QString value(pinLength, u' ');
    for (qsizetype i = 0; i < pinLength && i < displayText.size(); ++i)
        if (isAsciiDigit(displayText[i])) value[i] = displayText[i];
    return value;
}

PinCheck checkPin(QStringView displayText) {
    PinCheck check{pinValue(displayText), 0};
    check.counter = int(check.value.indexOf(u' ') + 1);
    return check;
}

EncodedText pinWriteBytes(Sim sim, QStringView value) {
    bool complete = value.size() == pinLength;
    for (const QChar c : value)
        complete = complete && isAsciiDigit(c);
    if (!complete) return {{}, QStringLiteral("PIN-код должен состоять из четырёх цифр")};
    QByteArray bytes = bytesOf(pinPrefix(sim));
    bytes += value.toLatin1();
    bytes += '\n';
    return {bytes, {}};
}

// ---- Access fields.

FieldCheck checkAccessField(QStringView text) {
    FieldCheck check;
    const qsizetype length = characterCount(text);
    if (length < accessMinLength) check.message = QStringLiteral("Слишком короткая строка");
    if (length > accessMaxLength) check.message = QStringLiteral("Слишком длинная строка");
    if (text.contains(u';')) check.message = QStringLiteral("Недопустимый символ ';'");
    if (text.contains(u'>')) check.message = QStringLiteral("Недопустимый символ '>'");
    // CR or LF would end the command inside the field; other control bytes have no place in
    // a setting either.
    if (hasControlCharacter(text)) check.message = QStringLiteral("Недопустимый управляющий символ");
    // The field goes to the tracker in Windows-1251; a substitute character would silently
    // write a different setting.
    if (const QStringList chars = unencodableCharacters(text); !chars.isEmpty())
        check.message = chars.size() > 1
                            ? QStringLiteral("Недопустимые символы %1").arg(chars.join(QStringLiteral(", ")))
                            : QStringLiteral("Недопустимый символ %1").arg(chars.front());
    return check;
}

AccessCheck checkAccess(QStringView apn, QStringView login, QStringView password) {
    AccessCheck check;
    const QStringView texts[] = {apn, login, password};
    for (std::size_t i = 0; i < 3; ++i) {
        check.fields[i] = checkAccessField(texts[i]);
        check.counter += check.fields[i].ok() ? 0 : 1;
    }
    return check;
}

EncodedText accessWriteBytes(Sim sim, QStringView apn, QStringView login, QStringView password) {
    const AccessEditorDef& editors = accessEditors[sim == Sim::First ? 0 : 1];
    const QStringView texts[] = {apn, login, password};
    QByteArray bytes = bytesOf(accessPrefix(sim));
    for (std::size_t i = 0; i < 3; ++i) {
        const FieldCheck check = checkAccessField(texts[i]);
        if (!check.ok()) return {{}, QStringLiteral("%1 %2").arg(editors.labels[i], check.message)};
        const EncodedText field = encodeWindows1251(texts[i]);
        if (!field.ok()) return {{}, QStringLiteral("%1 %2").arg(editors.labels[i], field.error)};
        if (i > 0) bytes += ';';
        bytes += field.bytes;
    }
    bytes += '\n';
    return {bytes, {}};
}

// ---- Recognising writes.

std::optional<SimWrite> parseSimWrite(QByteArrayView sent) {
    const QByteArrayView line = unframed(sent);
    for (const Sim sim : {Sim::First, Sim::Second}) {
        const QByteArrayView pin = QByteArrayView(pinPrefix(sim)).sliced(1);
        if (line.startsWith(pin))
            return SimWrite{SimWrite::Kind::Pin, sim, line.sliced(pin.size()).toByteArray(), {}, {}, {}};
        const QByteArrayView access = QByteArrayView(accessPrefix(sim)).sliced(1);
        if (line.startsWith(access)) {
            const QList<QByteArray> fields = line.sliced(access.size()).toByteArray().split(';');
            if (fields.size() != 3) return std::nullopt;
            return SimWrite{SimWrite::Kind::Access, sim, {}, fields[0], fields[1], fields[2]};
        }
    }
    return std::nullopt;
}

bool looksLikeSimSecretWrite(QStringView text) {
    QStringView t = text.trimmed();
    if (t.startsWith(u'>')) t = t.sliced(1).trimmed();
    if (!t.startsWith(u's', Qt::CaseInsensitive)) return false;
    QString rest;
    for (const QChar c : t.sliced(1))
        if (!c.isSpace()) rest.append(c);
    if (rest.startsWith(QStringLiteral("ISS"), Qt::CaseInsensitive)) return true;
    // The setting number: 6 is PIN 1 and 14 is PIN 2 (leading zeros count as the same number).
    qsizetype zeros = 0;
    while (zeros < rest.size() && rest[zeros] == u'0')
        ++zeros;
    qsizetype end = zeros;
    while (end < rest.size() && isAsciiDigit(rest[end]))
        ++end;
    const QStringView number = QStringView(rest).sliced(zeros, end - zeros);
    return number == u"6" || number == u"14";
}

} // namespace korvel
