/*
 * Proves the fixed command table consistent at compile time, finds its entries by action name or
 * by bytes, and turns window text into tracker bytes. The look-ups scan the table and return a
 * pointer into it, which stays valid for the whole run. Text goes through a Windows-1251 encoder;
 * only when that fails is it taken apart into code points to name the culprits. The free command
 * line adds its framing to the encoded result.
 */
#include "commands/CommandTable.h"

#include <QList>
#include <QStringEncoder>
#include <QStringList>

namespace korvel {

namespace {

// ---- The table is checked when it is compiled.

constexpr bool everyCommandFramed() {
    // The size test comes first: it keeps front() and [1] off an empty view, and line() can then
    // subtract 2 without wrapping.
    for (const CommandDef& c : commandTable)
        if (c.bytes.size() < 4 || c.bytes.front() != '\r' || c.bytes[1] != '>' || c.bytes.back() != '\n')
            return false;
    return true;
}
static_assert(everyCommandFramed(), "a command is CR, '>', text, LF");

// The look-ups stop at the first match, so a duplicate further down could never be found.
constexpr bool namesAndBytesUnique() {
    for (std::size_t i = 0; i < std::size(commandTable); ++i)
        for (std::size_t j = i + 1; j < std::size(commandTable); ++j)
            if (commandTable[i].action == commandTable[j].action ||
                commandTable[i].bytes == commandTable[j].bytes)
                return false;
    return true;
}
static_assert(namesAndBytesUnique(), "bytes must lead back to exactly one command");

constexpr bool menuRowsWellFormed() {
    int taken = 0;
    for (const CommandDef& c : commandTable) {
        if (c.menuRow < 0) continue;
        ++taken;
        for (const CommandDef& d : commandTable)
            if (&c != &d && c.menuRow == d.menuRow) return false;
    }
    // Separators only between commands, never two in a row.
    const auto& m = commandsMenu;
    if (m.front().isSeparator() || m.back().isSeparator()) return false;
    int entries = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        entries += m[i].isSeparator() ? 0 : 1;
        if (i > 0 && m[i].isSeparator() && m[i - 1].isSeparator()) return false;
    }
    // Rows 0 to 17 hold 13 commands and 5 separators. A command with an empty action would pass
    // for a separator and make the two counts differ.
    return entries == taken;
}
static_assert(menuRowsWellFormed(), "menu rows are distinct and separators stand between commands");

// Pads to at least four digits: 0xA0 gives "U+00A0", 0x1F600 gives "U+1F600".
QString hex4(char32_t c) {
    return QStringLiteral("U+%1").arg(QString::number(uint(c), 16).toUpper(), c > 0xFFFF ? 5 : 4, u'0');
}

// Code points of `text`; an unpaired surrogate stands for itself.
QList<char32_t> codePoints(QStringView text) {
    QList<char32_t> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // D83D followed by DE00 becomes the single code point 1F600, and the extra ++i skips the
        // low half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            out.append(c.unicode());
        }
    }
    return out;
}

bool encodable(char32_t c) {
    // A new encoder for each character keeps one character's error from counting against the next.
    QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) return false;
    QString one;
    if (QChar::requiresSurrogates(c)) {
        one.append(QChar(QChar::highSurrogate(c)));
        one.append(QChar(QChar::lowSurrogate(c)));
    } else {
        one.append(QChar(char16_t(c)));
    }
    // The conversion runs only when its result is taken as a QByteArray.
    const QByteArray converted = encoder.encode(one);
    return !encoder.hasError();
}

} // namespace

const CommandDef* findCommand(std::string_view action) {
    for (const CommandDef& c : commandTable)
        if (c.action == action) return &c;
    return nullptr;
}

const CommandDef* findCommand(QStringView action) {
    // Compares through a Latin-1 view of the name, so no QString is built per entry.
    for (const CommandDef& c : commandTable)
        if (QLatin1String(c.action.data(), qsizetype(c.action.size())) == action) return &c;
    return nullptr;
}

const CommandDef* parseCommand(QByteArrayView sent) {
    const std::string_view s(sent.data(), std::size_t(sent.size()));
    // Whole-text equality: ">D 10;1" is LogOn, but ">D 10;1 " with a trailing blank is nothing.
    for (const CommandDef& c : commandTable)
        if (s == c.bytes || s == c.line()) return &c;
    return nullptr;
}

QStringList unencodableCharacters(QStringView text) {
    QList<char32_t> seen;
    // Only refused characters enter the list, so a repeated one is named once and the order of
    // first appearance holds.
    for (const char32_t c : codePoints(text))
        if (!seen.contains(c) && !encodable(c)) seen.append(c);
    QStringList named;
    for (const char32_t c : seen) {
        // An unpaired surrogate cannot be shown; its code is enough.
        const bool showable = !(c >= 0xD800 && c <= 0xDFFF) && QChar::isPrint(c);
        named.append(showable ? QStringLiteral("'%1' (%2)").arg(QString::fromUcs4(&c, 1), hex4(c)) : hex4(c));
    }
    return named;
}

EncodedText encodeWindows1251(QStringView text) {
    QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) return {{}, QStringLiteral("Кодировка Windows-1251 недоступна")};
    QByteArray bytes = encoder.encode(text);
    // hasError() means something only after the line above has forced the conversion.
    if (!encoder.hasError()) return {bytes, {}};
    const QStringList chars = unencodableCharacters(text);
    const QString list = chars.join(QStringLiteral(", "));
    return {{},
            chars.size() > 1
                ? QStringLiteral("Символы %1 нельзя передать: их нет в кодировке Windows-1251").arg(list)
                : QStringLiteral("Символ %1 нельзя передать: его нет в кодировке Windows-1251").arg(list)};
}

EncodedText commandLineBytes(QStringView text) {
    // The tracker ends a command at a line break: the rest would go as further commands,
    // unseen in the one-line edit.
    if (text.contains(u'\r') || text.contains(u'\n'))
        return {{},
                QStringLiteral("Текст содержит перевод строки: трекер принял бы его как несколько команд")};
    EncodedText encoded = encodeWindows1251(text);
    // A refusal must leave before the framing is added, or its bytes would no longer be empty.
    if (!encoded.ok()) return encoded;
    // ">D 10;1" grows from 7 to 9 bytes and equals the table's LogOn bytes, so parseCommand()
    // recognises it when typed by hand.
    encoded.bytes.prepend('\r');
    encoded.bytes.append('\n');
    return encoded;
}

} // namespace korvel
