// Input and output lines: ">I" or ">O", a type character, an index digit, "=" and the value.

#include "decoder/Families.h"

#include <string>

namespace korvel {

namespace {

// The caption prefix of a type; every name ends with a blank, unnamed types have none.
QString typeName(char type) {
    switch (type) {
    case 'A':
        return QStringLiteral("Аналоговый ");
    case 'D':
        return QStringLiteral("Дискретный ");
    case 'F':
        return QStringLiteral("Частотный ");
    case 'I':
        return QStringLiteral("Импульсный ");
    default:
        return {};
    }
}

bool isInputType(char type) {
    return type == 'A' || type == 'D' || type == 'F' || type == 'I' || type == 'U';
}
bool isOutputType(char type) {
    return isInputType(type) || type == '1' || type == '2' || type == '3';
}

// Checks the type character, the index digit and "=" after the tag. On success moves the
// field position to the value and answers the index; a line that does not fit is ignored.
std::optional<int> takeTypeAndIndex(Decoder& d, bool (*acceptType)(char), char& type) {
    const int p = d.fieldPos();
    type = d.charAt(p);
    const char digit = d.charAt(p + 1);
    if (!acceptType(type) || digit < '0' || digit > '7' || d.charAt(p + 2) != '=') return std::nullopt;
    d.setFieldPos(p + 3);
    return digit - '0';
}

void showRow(Decoder& d, int index, const QString& caption, const QString& value) {
    const char digit = char('0' + index);
    d.display().setCaption(std::string("LL") + digit, caption);
    d.setValue(std::string("LL_I") + digit, value, kBlack);
}

} // namespace

bool decodeInput(Decoder& d) {
    char type = 0;
    const auto index = takeTypeAndIndex(d, isInputType, type);
    if (!index) return true;
    const QString digit = QString::number(*index);
    const QString caption = typeName(type) + digit + u':';
    const QByteArray raw = d.takeField('\r');
    QString value = fromTracker(raw);
    if (type == 'D' && raw == "1")
        value = QStringLiteral("замкнут");
    else if (type == 'D' && raw == "0")
        value = QStringLiteral("разомкнут");
    if (type == 'F' || type == 'A') d.takeReading(digit, QString(QLatin1Char(type)), value);
    showRow(d, *index, caption, value);
    return true;
}

bool decodeOutput(Decoder& d) {
    char type = 0;
    const auto index = takeTypeAndIndex(d, isOutputType, type);
    if (!index) return true;
    // "Выход [М": the М is the Cyrillic capital letter.
    const QString caption = typeName(type) + QStringLiteral("Выход [\u041C") + QLatin1Char(type) +
                            QStringLiteral("] ") + QString::number(*index) + u':';
    const QByteArray raw = d.takeField('\r');
    QString value = fromTracker(raw);
    if (raw == "1")
        value = QStringLiteral("активирован");
    else if (raw == "0")
        value = QStringLiteral("не активирован");
    showRow(d, *index, caption, value);
    return true;
}

} // namespace korvel
