// GSM registration, server link, traffic and the SIM settings stored in the tracker.

#include "decoder/Families.h"

#include <algorithm>

namespace korvel {

namespace {

constexpr int kSignalBarMax = 31;

void showText(Decoder& d, std::string_view field, char delimiter) {
    d.setValue(field, takeText(d, delimiter), kBlack);
}

// "first [second]": the pair of fields as received.
void showBracketedPair(Decoder& d, std::string_view field) {
    const QString first = takeText(d, ';');
    d.setValue(field, first + QStringLiteral(" [") + takeText(d, '\r') + u']', kBlack);
}

} // namespace

bool decodeMO(Decoder& d) {
    showBracketedPair(d, "LL_MO");
    return true;
}

bool decodeMD(Decoder& d) {
    const QString address = takeText(d, ';');
    d.setValue("LL_MD0", address + u':' + takeText(d, ';'), kBlack);
    showText(d, "LL_MD2", '\r');
    return true;
}

bool decodeML(Decoder& d) {
    const qint32 level = takeInt(d, '\r');
    // The bar stops at its ends; the text still shows the level as sent.
    d.display().setBarPosition("SB_ML", std::clamp(level, 0, kSignalBarMax));
    d.setValue("LL_ML", u'[' + QString::number(level) + u']', kBlack);
    return true;
}

bool decodeMT(Decoder& d) {
    d.setValue("LL_MT1", formatByteCount(takeInt(d, ';')), kBlack);
    d.setValue("LL_MT2", formatByteCount(takeInt(d, ';')), kBlack);
    d.setValue("LL_MT3", QString::number(takeInt(d, '\r')) + QStringLiteral(" мс"), kBlack);
    // The queue row is empty until a queue line of the same block (tested later) fills it.
    d.setValue("LL_MB", QStringLiteral("0 [0] B"), kBlack);
    return true;
}

bool decodeSMS(Decoder& d) {
    const qint32 incoming = takeInt(d, ';');
    const qint32 valid = takeInt(d, ';');
    d.setValue("LL_SMSIN", QString::number(incoming) + u'/' + QString::number(valid), kBlack);
    d.setValue("LL_SMSOUT", QString::number(takeInt(d, '\r')), kBlack);
    return true;
}

bool decodeMB(Decoder& d) {
    const qint32 count = takeInt(d, ';');
    d.setValue("LL_MB", QString::number(count) + u'[' + takeText(d, '\r') + QStringLiteral("] B"), kBlack);
    return true;
}

bool decodeMW(Decoder& d) {
    d.setValue("LL_MW1", QString::number(takeInt(d, ';')) + QStringLiteral(" сек"), kBlack);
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
        d.setValue("LL_MS1", QStringLiteral("\u041Ek"), kBlack);
    else
        d.setValue("LL_MS1", QStringLiteral("Ошибка"), kRed);

    if (n >= 2)
        d.setValue("LL_MS2", QStringLiteral("Пройдена"), kBlack);
    else
        d.setValue("LL_MS2", QStringLiteral("Поиск"), kGreen);

    if (n == 3)
        d.setValue("LL_MS4", QStringLiteral("Проверка"), kGreen);
    else
        d.setValue("LL_MS4", n >= 4 ? QStringLiteral("Активирован") : QStringLiteral("-"), kBlack);

    if (n == 5)
        d.setValue("LL_MS6", QStringLiteral("Устанавливается"), kGreen);
    else
        d.setValue("LL_MS6", n >= 6 ? QStringLiteral("Установлено") : QStringLiteral("-"), kBlack);

    if (n == 6)
        d.setValue("LL_MS7", QStringLiteral("Ожидается"), kGreen);
    else
        d.setValue("LL_MS7", n == 7 ? QStringLiteral("Ok") : QStringLiteral("-"), kBlack);
    return true;
}

// The settings editors take the text only; the colour is passed for the one setter. The
// log's masker takes the secret of each line as these do (secretLines).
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
