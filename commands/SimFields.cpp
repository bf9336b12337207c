#include "commands/SimFields.h"

#include "core/SecretMask.h"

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

QString codeName(char32_t c) {
    return QStringLiteral("U+%1").arg(QString::number(uint(c), 16).toUpper(), c > 0xFFFF ? 5 : 4, u'0');
}

// The name of an invisible character, empty for any other.
QString invisibleName(char32_t c) {
    struct Named {
        char32_t code;
        QStringView name;
    };
    static constexpr Named named[] = {
        {0x00A0, u"неразрывный пробел"},         {0x00AD, u"мягкий перенос"},
        {0x200B, u"пробел нулевой ширины"},      {0x200C, u"разъединитель нулевой ширины"},
        {0x200D, u"соединитель нулевой ширины"}, {0x200E, u"знак письма слева направо"},
        {0x200F, u"знак письма справа налево"},  {0x2028, u"разделитель строк"},
        {0x2029, u"разделитель абзацев"},        {0x202F, u"узкий неразрывный пробел"},
        {0x2060, u"соединитель слов"},           {0xFEFF, u"неразрывный пробел нулевой ширины"},
    };
    for (const Named& n : named)
        if (n.code == c) return n.name.toString();
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
        return c == u' ' ? QString() : QStringLiteral("особый пробел");
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Format:
        return QStringLiteral("невидимый символ");
    default:
        return {};
    }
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

QString pinDisplayText(QStringView received) {
    QString shown(pinLength, pinBlank);
    for (qsizetype i = 0; i < pinLength && i < received.size(); ++i)
        if (isAsciiDigit(received[i])) shown[i] = received[i];
    return shown;
}

QString pinEditText(QStringView text) {
    // The mask takes a character per position, UTF-16 unit by unit; a character outside the
    // mask's set is skipped, not put in a later position.
    QString shown;
    for (const QChar c : text) {
        if (shown.size() == pinLength) break;
        if (c.isNumber() || c == pinBlank) shown.append(c);
    }
    return shown + QString(pinLength - shown.size(), pinBlank);
}

// ---- Access fields.

QStringList invisibleCharacters(QStringView text) {
    QStringList named;
    QList<char32_t> seen;
    for (const char32_t c : text.toUcs4()) {
        if (seen.contains(c)) continue;
        seen.append(c);
        if (const QString name = invisibleName(c); !name.isEmpty())
            named.append(QStringLiteral("%1 (%2)").arg(name, codeName(c)));
    }
    return named;
}

FieldCheck checkAccessField(QStringView text, AccessField field) {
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
    if (const QStringList chars = invisibleCharacters(text); !chars.isEmpty())
        check.message =
            chars.size() > 1
                ? QStringLiteral("Недопустимые невидимые символы: %1").arg(chars.join(QStringLiteral(", ")))
                : QStringLiteral("Недопустимый невидимый символ: %1").arg(chars.front());
    // A replayed log or a script may bring the mask back; written, it would become the password.
    if (field == AccessField::Password && text == secretMaskText)
        check.message = maskedPasswordMessage.toString();
    if (check.ok()) {
        const bool leading = text.startsWith(u' ');
        const bool trailing = text.endsWith(u' ');
        if (leading && trailing)
            check.note = QStringLiteral("Пробелы в начале и в конце строки будут записаны");
        else if (leading)
            check.note = text.startsWith(u"  ") ? QStringLiteral("Пробелы в начале строки будут записаны")
                                                : QStringLiteral("Пробел в начале строки будет записан");
        else if (trailing)
            check.note = text.endsWith(u"  ") ? QStringLiteral("Пробелы в конце строки будут записаны")
                                              : QStringLiteral("Пробел в конце строки будет записан");
    }
    return check;
}

AccessCheck checkAccess(QStringView apn, QStringView login, QStringView password) {
    AccessCheck check;
    const QStringView texts[] = {apn, login, password};
    for (std::size_t i = 0; i < 3; ++i) {
        check.fields[i] = checkAccessField(texts[i], AccessField(i));
        check.counter += check.fields[i].ok() ? 0 : 1;
    }
    return check;
}

EncodedText accessWriteBytes(Sim sim, QStringView apn, QStringView login, QStringView password) {
    const AccessEditorDef& editors = accessEditors[sim == Sim::First ? 0 : 1];
    const QStringView texts[] = {apn, login, password};
    QByteArray bytes = bytesOf(accessPrefix(sim));
    for (std::size_t i = 0; i < 3; ++i) {
        const FieldCheck check = checkAccessField(texts[i], AccessField(i));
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

namespace {

// The next character at or after `i` that is not a blank; an empty QChar past the end.
QChar nextNonSpace(QStringView text, qsizetype& i) {
    while (i < text.size() && text[i].isSpace())
        ++i;
    return i < text.size() ? text[i] : QChar();
}

// Whether the text after an "S" names a secret setting: "ISS", or the number 6 or 14.
bool namesSecretSetting(QStringView text, qsizetype i) {
    qsizetype j = i;
    bool iss = true;
    for (const QChar wanted : {u'i', u's', u's'}) {
        if (nextNonSpace(text, j).toLower() != wanted) {
            iss = false;
            break;
        }
        ++j;
    }
    if (iss) return true;
    // The setting number: leading zeros count as the same number.
    j = i;
    while (nextNonSpace(text, j) == u'0')
        ++j;
    QString number;
    for (QChar c = nextNonSpace(text, j); isAsciiDigit(c) && number.size() < 3; c = nextNonSpace(text, ++j))
        number.append(c);
    return number == u"6" || number == u"14";
}

} // namespace

bool looksLikeSimSecretWrite(QStringView text) {
    // The tracker may take a command from anywhere in the text (after a line break, a '>' or
    // a blank), so every "S" is a possible start.
    for (qsizetype i = 0; i < text.size(); ++i)
        if ((text[i] == u's' || text[i] == u'S') && namesSecretSetting(text, i + 1)) return true;
    return false;
}

} // namespace korvel
