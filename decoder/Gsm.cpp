// GSM registration, server link, traffic and the SIM settings stored in the tracker.

#include "Families.h"

#include <algorithm>

namespace korvel {

namespace {

constexpr int kSignalBarMax = 31;

void ShowText(TDecoder& d, std::string_view field, char delimiter) {
    d.SetV(field, TakeText(d, delimiter), clBlack);
}

// "first [second]": the pair of fields as received.
void ShowBracketedPair(TDecoder& d, std::string_view field) {
    const QString first = TakeText(d, ';');
    d.SetV(field, first + QStringLiteral(" [") + TakeText(d, '\r') + u']', clBlack);
}

} // namespace

bool DecodeMO(TDecoder& d) {
    ShowBracketedPair(d, "LL_MO");
    return true;
}

bool DecodeMD(TDecoder& d) {
    const QString address = TakeText(d, ';');
    d.SetV("LL_MD0", address + u':' + TakeText(d, ';'), clBlack);
    ShowText(d, "LL_MD2", '\r');
    return true;
}

bool DecodeML(TDecoder& d) {
    const qint32 level = TakeInt(d, '\r');
    // The bar stops at its ends; the text still shows the level as sent.
    d.Display().SetBarPosition("SB_ML", std::clamp(level, 0, kSignalBarMax));
    d.SetV("LL_ML", u'[' + QString::number(level) + u']', clBlack);
    return true;
}

bool DecodeMT(TDecoder& d) {
    d.SetV("LL_MT1", FormatByteCount(TakeInt(d, ';')), clBlack);
    d.SetV("LL_MT2", FormatByteCount(TakeInt(d, ';')), clBlack);
    d.SetV("LL_MT3", QString::number(TakeInt(d, '\r')) + QStringLiteral(" мс"), clBlack);
    // The queue row is empty until a queue line of the same block (tested later) fills it.
    d.SetV("LL_MB", QStringLiteral("0 [0] B"), clBlack);
    return true;
}

bool DecodeSMS(TDecoder& d) {
    const qint32 incoming = TakeInt(d, ';');
    const qint32 valid = TakeInt(d, ';');
    d.SetV("LL_SMSIN", QString::number(incoming) + u'/' + QString::number(valid), clBlack);
    d.SetV("LL_SMSOUT", QString::number(TakeInt(d, '\r')), clBlack);
    return true;
}

bool DecodeMB(TDecoder& d) {
    const qint32 count = TakeInt(d, ';');
    d.SetV("LL_MB", QString::number(count) + u'[' + TakeText(d, '\r') + QStringLiteral("] B"), clBlack);
    return true;
}

bool DecodeMW(TDecoder& d) {
    d.SetV("LL_MW1", QString::number(TakeInt(d, ';')) + QStringLiteral(" сек"), clBlack);
    return true;
}

bool DecodeSA(TDecoder& d) {
    ShowText(d, "LL_SA", '\r');
    return true;
}

bool DecodeSS(TDecoder& d) {
    ShowBracketedPair(d, "LL_SS");
    return true;
}

bool DecodeMS(TDecoder& d) {
    const qint32 n = TakeInt(d, '\r');
    // The AT row's "Оk" starts with a Cyrillic О; the confirmation's "Ok" is Latin.
    if (n >= 1)
        d.SetV("LL_MS1", QStringLiteral("\u041Ek"), clBlack);
    else
        d.SetV("LL_MS1", QStringLiteral("Ошибка"), clRed);

    if (n >= 2)
        d.SetV("LL_MS2", QStringLiteral("Пройдена"), clBlack);
    else
        d.SetV("LL_MS2", QStringLiteral("Поиск"), clGreen);

    if (n == 3)
        d.SetV("LL_MS4", QStringLiteral("Проверка"), clGreen);
    else
        d.SetV("LL_MS4", n >= 4 ? QStringLiteral("Активирован") : QStringLiteral("-"), clBlack);

    if (n == 5)
        d.SetV("LL_MS6", QStringLiteral("Устанавливается"), clGreen);
    else
        d.SetV("LL_MS6", n >= 6 ? QStringLiteral("Установлено") : QStringLiteral("-"), clBlack);

    if (n == 6)
        d.SetV("LL_MS7", QStringLiteral("Ожидается"), clGreen);
    else
        d.SetV("LL_MS7", n == 7 ? QStringLiteral("Ok") : QStringLiteral("-"), clBlack);
    return true;
}

// The settings editors take the text only; the colour is passed for the one setter.
bool DecodePIN1(TDecoder& d) {
    ShowText(d, "LL_SP", '\r');
    return true;
}

bool DecodePIN2(TDecoder& d) {
    ShowText(d, "LL_SP2", '\r');
    return true;
}

bool DecodeISS1(TDecoder& d) {
    ShowText(d, "LL_SS01", ';');
    ShowText(d, "LL_SS11", ';');
    ShowText(d, "LL_SS21", '\r');
    return true;
}

bool DecodeISS2(TDecoder& d) {
    ShowText(d, "LL_SS02", ';');
    ShowText(d, "LL_SS12", ';');
    ShowText(d, "LL_SS22", '\r');
    return true;
}

} // namespace korvel
