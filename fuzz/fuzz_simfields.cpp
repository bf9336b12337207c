// The SIM settings rules, the command line's encoding and the history's secret check on
// arbitrary text. Whatever the rules accept must be a well-formed command that says what
// the technician typed, and whatever holds a secret write must never be kept.
//
// Input: one mode byte (bit 0: the rest is UTF-16 code units, else UTF-8), two bytes that
// cut the text into the three access fields, then the text.

#include "commands/CommandHistory.h"
#include "commands/CommandTable.h"
#include "commands/SimFields.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace korvel;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

QString decodeWindows1251(QByteArrayView bytes) {
    QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// Text as the tracker would read it back: one byte per character, nothing changed.
void requireSameText(QByteArrayView bytes, QStringView text) {
    require(decodeWindows1251(bytes) == text);
}

void checkField(QStringView text, AccessField field) {
    const FieldCheck check = checkAccessField(text, field);
    require(check.ok() == check.message.isEmpty());
    require(check.note.isEmpty() || (check.ok() && (text.startsWith(u' ') || text.endsWith(u' '))));
    if (!check.ok()) return;
    require(!text.contains(u';') && !text.contains(u'>'));
    require(field != AccessField::Password || text != u"****");
    require(invisibleCharacters(text).isEmpty());
    const EncodedText encoded = encodeWindows1251(text);
    require(encoded.ok());
    require(encoded.bytes.size() >= accessMinLength && encoded.bytes.size() <= accessMaxLength);
    for (const char byte : encoded.bytes) {
        const auto b = uchar(byte);
        require(b >= 0x20 && b != 0x7F && b != 0xA0 && b != 0xAD);
    }
    requireSameText(encoded.bytes, text);
}

void checkAccessWrite(QStringView apn, QStringView login, QStringView password) {
    checkField(apn, AccessField::Apn);
    checkField(login, AccessField::Login);
    checkField(password, AccessField::Password);
    const AccessCheck check = checkAccess(apn, login, password);
    int invalid = 0;
    for (const FieldCheck& f : check.fields)
        invalid += f.ok() ? 0 : 1;
    require(check.counter == invalid);
    for (const Sim sim : {Sim::First, Sim::Second}) {
        const EncodedText sent = accessWriteBytes(sim, apn, login, password);
        require(sent.ok() == check.ok());
        require(sent.ok() != sent.bytes.isEmpty());
        if (!sent.ok()) continue;
        // Exactly one command, whose fields are the three texts.
        require(sent.bytes.count('\r') == 1 && sent.bytes.count('\n') == 1 && sent.bytes.endsWith('\n'));
        const std::optional<SimWrite> parsed = parseSimWrite(sent.bytes);
        require(parsed && parsed->kind == SimWrite::Kind::Access && parsed->sim == sim);
        requireSameText(parsed->apn, apn);
        requireSameText(parsed->login, login);
        requireSameText(parsed->password, password);
        // Typed into the command line, with anything around it, it is never kept.
        const QString line = decodeWindows1251(sent.bytes.sliced(1, sent.bytes.size() - 2));
        require(looksLikeSimSecretWrite(line));
        require(looksLikeSimSecretWrite(apn.toString() + line + login.toString()));
        CommandHistory history;
        require(!history.add(login.toString() + u' ' + line));
    }
}

void checkPinField(QStringView text) {
    const QString shown = pinDisplayText(text);
    require(shown.size() == pinLength);
    for (qsizetype i = 0; i < pinLength; ++i) {
        const bool digit = i < text.size() && text[i] >= u'0' && text[i] <= u'9';
        require(shown[i] == (digit ? text[i] : pinBlank));
    }
    const PinCheck check = checkPin(shown);
    require(check.value.size() == pinLength && check.counter >= 0 && check.counter <= pinLength);
    for (const Sim sim : {Sim::First, Sim::Second}) {
        const EncodedText sent = pinWriteBytes(sim, check.value);
        require(sent.ok() == check.ok());
        if (!sent.ok()) continue;
        require(sent.bytes.size() == (sim == Sim::First ? 11 : 12));
        const QString line = QString::fromLatin1(sent.bytes.sliced(1, sent.bytes.size() - 2));
        require(looksLikeSimSecretWrite(text.toString() + u'\n' + line));
        require(looksLikeSimSecretWrite(line + text.toString()));
    }
}

void checkCommandLine(QStringView text) {
    const EncodedText sent = commandLineBytes(text);
    const bool lineBreak = text.contains(u'\r') || text.contains(u'\n');
    if (lineBreak) require(!sent.ok());
    require(sent.ok() != sent.bytes.isEmpty());
    if (sent.ok()) {
        require(sent.bytes.startsWith('\r') && sent.bytes.endsWith('\n'));
        const QByteArrayView inner = QByteArrayView(sent.bytes).sliced(1, sent.bytes.size() - 2);
        require(!inner.contains('\r') && !inner.contains('\n'));
        requireSameText(inner, text);
    }
    CommandHistory history;
    const bool kept = history.add(text.toString());
    require(!kept || (!lineBreak && !looksLikeSimSecretWrite(text)));
    // Whatever comes before or after, a PIN write inside the text keeps it out.
    require(!history.add(text.toString() + QStringLiteral(">S 6;1234")));
    require(!history.add(QStringLiteral("S 14;") + text.toString()));
    history.load({text.toString(), text.toString() + QStringLiteral(">s iss1 a;b;c")});
    require(history.size() <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool utf16 = data[0] & 1;
    const auto* rest = reinterpret_cast<const char*>(data + 3);
    const auto restSize = qsizetype(size - 3);
    QString text;
    if (utf16) {
        // Code units as they come, unpaired surrogates and byte order marks included.
        text.resize(restSize / 2);
        std::memcpy(text.data(), rest, size_t(text.size()) * sizeof(QChar));
    } else {
        text = QString::fromUtf8(rest, restSize);
    }
    const qsizetype a = data[1] % (text.size() + 1);
    const qsizetype b = a + data[2] % (text.size() - a + 1);
    const QStringView all(text);
    checkAccessWrite(all.first(a), all.sliced(a, b - a), all.sliced(b));
    checkPinField(all);
    checkCommandLine(all);
    return 0;
}
