// Device identity, clock, supply and self-test lines.

#include "Families.h"
#include "LogFile.h"

#include <QDate>
#include <QTime>
#include <array>

namespace korvel {

namespace {

struct Verdict {
    QStringView text;
    QRgb color;
};

// Texts of the self-test rows. "Ok" is Latin; "Hе требуется" starts with a Latin H.
constexpr Verdict kOk{u"Ok", clBlack};
constexpr Verdict kOkInUse{u"Ok (\u0412 работе)", clBlack};
constexpr Verdict kFault{u"Ошибка", clRed};
constexpr Verdict kNoSettings{u"нет настроек", clRed};
constexpr Verdict kNotFound{u"Не обнаружена", clRed};
constexpr Verdict kNotNeeded{u"H\u0435 требуется", clOlive};
constexpr Verdict kNoNmea{u"Нет NMEA", clRed};
constexpr Verdict kNoPower{u"Нет питания", clRed};

// Update states by value; the last one is not selected by any value the tracker sends.
constexpr std::array<QStringView, 4> UpdateStateTexts{u"нет заданий", u"требуется", u"подтверждение",
                                                      u"передать на WEB"};

struct Model {
    qint32 code;
    QStringView text;
};
constexpr std::array<Model, 4> kModels{{
    {200, u"Korvel"},
    {201, u"Korvel 3"},
    {202, u"Korvel CAN"},
    {203, u"Korvel 3 Sontar"},
}};

void Show(TDecoder& d, std::string_view field, const Verdict& v) {
    d.SetV(field, v.text.toString(), v.color);
}

void ShowUpdateState(TDecoder& d, std::string_view field, qint32 state) {
    if (state == 1)
        d.SetV(field, UpdateStateTexts[1].toString(), clRed);
    else if (state == 2)
        d.SetV(field, UpdateStateTexts[2].toString(), clOlive);
    else
        d.SetV(field, UpdateStateTexts[0].toString(), clGray);
}

// The field's 32 bits are unsigned seconds since 1970-01-01 00:00:00, shown as they are:
// the tracker keeps its own time, so no zone or daylight shift is applied.
QString DeviceClockText(qint32 field) {
    const quint32 s = static_cast<quint32>(field);
    const QDate date = QDate(1970, 1, 1).addDays(s / 86400);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(s % 86400) * 1000);
    const QLocale locale;
    return locale.toString(date, QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(time, LongTimeFormat(locale));
}

// Hours:minutes:seconds with hours unpadded and unlimited ("1:02:05", "100:00:00").
QString RunTimeText(qint32 r) {
    QString seconds = QString::number(r % 60);
    if (seconds.size() < 2) seconds.prepend(u'0');
    QString minutes = QString::number((r / 60) % 60) + u':' + seconds;
    if (minutes.size() < 5) minutes.prepend(u'0');
    return QString::number(r / 3600) + u':' + minutes;
}

} // namespace

bool DecodeSERV(TDecoder& d) {
    if (d.TakeField('\r') == "0") d.Display().StatClear();
    return true;
}

bool DecodeDF(TDecoder& d) {
    ShowUpdateState(d, "LL_DF0", TakeInt(d, ';'));
    ShowUpdateState(d, "LL_DF1", TakeInt(d, '\r'));
    return true;
}

bool DecodeDN(TDecoder& d) {
    d.SetV("LL_DN", TakeText(d, '\r'), clBlack);
    return true;
}

bool DecodeMN(TDecoder& d) {
    d.SetV("LL_MN", TakeText(d, '\r'), clBlack);
    return true;
}

bool DecodePB(TDecoder& d) {
    const qint32 supply = TakeInt(d, ';');
    const QRgb supplyColor = supply < 7000 ? clRed : supply < 12000 ? clOlive : clBlack;
    d.SetV("LL_PB0", FormatFixed(supply / 1000.0, 2) + QStringLiteral(" В"), supplyColor);

    const qint32 battery = TakeInt(d, '\r');
    const int level = battery < 3300 ? 0 : battery < 3600 ? 1 : battery < 3900 ? 2 : battery < 4200 ? 3 : 4;
    d.Display().SetBarPosition("SB_PB", level);
    const QRgb batteryColor = level == 0 ? clRed : level < 3 ? clOlive : clBlack;
    d.SetV("LL_PB1", u' ' + FormatFixed(battery / 1000.0, 2) + QStringLiteral(" В"), batteryColor);
    return true;
}

bool DecodeDI(TDecoder& d) {
    const qint32 code = TakeInt(d, ';');
    for (const Model& m : kModels) {
        if (m.code == code) d.SetV("LL_DI0", m.text.toString(), clBlack);
    }
    const qint32 major = TakeInt(d, ';');
    const qint32 minor = TakeInt(d, '\r');
    d.SetV("LL_DI1", QString::number(major) + u'.' + QString::number(minor), clBlack);
    return true;
}

bool DecodeTW(TDecoder& d) {
    d.SetV("LL_TW0", DeviceClockText(TakeInt(d, ';')), clBlack);
    d.SetV("LL_TW1", RunTimeText(TakeInt(d, '\r')), clBlack);
    return true;
}

bool DecodeDS(TDecoder& d) {
    const quint32 flags = static_cast<quint32>(TakeInt(d, '\r'));
    const auto bit = [flags](int n) { return (flags >> n & 1u) != 0; };
    const bool sim2Works = bit(13);

    Show(d, "LL_DS0", bit(0) ? kOk : kNoSettings);
    Show(d, "LL_DS1", bit(1) ? kOk : kFault);
    Show(d, "LL_DS2", bit(2) ? kOk : kFault);
    Show(d, "LL_DS4", bit(4) && bit(5) ? kOk : kFault);
    Show(d, "LL_DS6", !bit(6) ? kNotFound : sim2Works ? kOk : kOkInUse);
    Show(d, "LL_DS62", !bit(16) ? kNotFound : sim2Works ? kOkInUse : kOk);
    Show(d, "LL_DS8", !bit(7) ? kNotNeeded : bit(8) ? kOk : kFault);
    Show(d, "LL_DS82", !bit(17) ? kNotNeeded : bit(18) ? kOk : kFault);
    // With neither GPS bit set the module says nothing; the row keeps what it showed.
    if (bit(9) || bit(10)) Show(d, "LL_DS10", bit(9) && bit(10) ? kOk : bit(9) ? kNoNmea : kNoPower);
    Show(d, "LL_DS11", bit(11) ? kOk : kFault);
    return true;
}

} // namespace korvel
