// GSM registration, server link, traffic and the SIM settings stored in the tracker.

#include "decoder/Families.h"

#include <algorithm>

namespace korvel {

namespace {

constexpr int kSignalBarMax = 31;

void showText(Decoder& d, std::string_view field, char delimiter) {
    d.setV(field, takeText(d, delimiter), clBlack);
}

// "first [second]": the pair of fields as received.
void showBracketedPair(Decoder& d, std::string_view field) {
    const QString first = takeText(d, ';');
    d.setV(field, first + QStringLiteral(" [") + takeText(d, '\r') + u']', clBlack);
}

} // namespace

bool decodeMO(Decoder& d) {
    showBracketedPair(d, "LL_MO");
    return true;
}

bool decodeMD(Decoder& d) {
    const QString address = takeText(d, ';');
    d.setV("LL_MD0", address + u':' + takeText(d, ';'), clBlack);
    showText(d, "LL_MD2", '\r');
    return true;
}

bool decodeML(Decoder& d) {
    const qint32 level = takeInt(d, '\r');
    // The bar stops at its ends; the text still shows the level as sent.
    d.display().setBarPosition("SB_ML", std::clamp(level, 0, kSignalBarMax));
    d.setV("LL_ML", u'[' + QString::number(level) + u']', clBlack);
    return true;
}

bool decodeMT(Decoder& d) {
    d.setV("LL_MT1", formatByteCount(takeInt(d, ';')), clBlack);
    d.setV("LL_MT2", formatByteCount(takeInt(d, ';')), clBlack);
    d.setV("LL_MT3", QString::number(takeInt(d, '\r')) + QStringLiteral(" мс"), clBlack);
    // The queue row is empty until a queue line of the same block (tested later) fills it.
    d.setV("LL_MB", QStringLiteral("0 [0] B"), clBlack);
    return true;
}

bool decodeSMS(Decoder& d) {
    const qint32 incoming = takeInt(d, ';');
    const qint32 valid = takeInt(d, ';');
    d.setV("LL_SMSIN", QString::number(incoming) + u'/' + QString::number(valid), clBlack);
    d.setV("LL_SMSOUT", QString::number(takeInt(d, '\r')), clBlack);
    return true;
}

bool decodeMB(Decoder& d) {
    const qint32 count = takeInt(d, ';');
    d.setV("LL_MB", QString::number(count) + u'[' + takeText(d, '\r') + QStringLiteral("] B"), clBlack);
    return true;
}

bool decodeMW(Decoder& d) {
    d.setV("LL_MW1", QString::number(takeInt(d, ';')) + QStringLiteral(" сек"), clBlack);
    return true;
}

bool decodeSA(Decoder& d) {
    showText(d, "LL_SA", '\r');
    return true;
}

bool decodeSS(Decoder& d) {
    showBracketedPair(d, "LL_SS");
    return true;
}

bool decodeMS(Decoder& d) {
    const qint32 n = takeInt(d, '\r');
    // The AT row's "Оk" starts with a Cyrillic О; the confirmation's "Ok" is Latin.
    if (n >= 1)
        d.setV("LL_MS1", QStringLiteral("\u041Ek"), clBlack);
    else
        d.setV("LL_MS1", QStringLiteral("Ошибка"), clRed);

    if (n >= 2)
        d.setV("LL_MS2", QStringLiteral("Пройдена"), clBlack);
    else
        d.setV("LL_MS2", QStringLiteral("Поиск"), clGreen);

    if (n == 3)
        d.setV("LL_MS4", QStringLiteral("Проверка"), clGreen);
    else
        d.setV("LL_MS4", n >= 4 ? QStringLiteral("Активирован") : QStringLiteral("-"), clBlack);

    if (n == 5)
        d.setV("LL_MS6", QStringLiteral("Устанавливается"), clGreen);
    else
        d.setV("LL_MS6", n >= 6 ? QStringLiteral("Установлено") : QStringLiteral("-"), clBlack);

    if (n == 6)
        d.setV("LL_MS7", QStringLiteral("Ожидается"), clGreen);
    else
        d.setV("LL_MS7", n == 7 ? QStringLiteral("Ok") : QStringLiteral("-"), clBlack);
    return true;
}

// The settings editors take the text only; the colour is passed for the one setter.
bool decodePIN1(Decoder& d) {
    showText(d, "LL_SP", '\r');
    return true;
}

bool decodePIN2(Decoder& d) {
    showText(d, "LL_SP2", '\r');
    return true;
}

bool decodeISS1(Decoder& d) {
    showText(d, "LL_SS01", ';');
    showText(d, "LL_SS11", ';');
    showText(d, "LL_SS21", '\r');
    return true;
}

bool decodeISS2(Decoder& d) {
    showText(d, "LL_SS02", ';');
    showText(d, "LL_SS12", ';');
    showText(d, "LL_SS22", '\r');
    return true;
}

} // namespace korvel
