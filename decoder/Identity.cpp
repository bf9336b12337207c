// Device identity, clock, supply and self-test lines.

#include "core/TimeFormat.h"
#include "decoder/Families.h"

#include <QDate>
#include <QTime>
#include <array>

namespace korvel {

namespace {

struct Verdict {
    QStringView text;
    Rgb color;
};

// Texts of the self-test rows. "Ok" is Latin; "Hе требуется" starts with a Latin H.
constexpr Verdict kOk{u"Ok", kBlack};
constexpr Verdict kOkInUse{u"Ok (\u0412 работе)", kBlack};
constexpr Verdict kFault{u"Ошибка", kRed};
constexpr Verdict kNoSettings{u"нет настроек", kRed};
constexpr Verdict kNotFound{u"Не обнаружена", kRed};
constexpr Verdict kNotNeeded{u"H\u0435 требуется", kOlive};
constexpr Verdict kNoNmea{u"Нет NMEA", kRed};
constexpr Verdict kNoPower{u"Нет питания", kRed};

// Update states by value; the last one is not selected by any value the tracker sends.
constexpr std::array<QStringView, 4> updateStateTexts{u"нет заданий", u"требуется", u"подтверждение",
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

void show(Decoder& d, std::string_view field, const Verdict& v) {
    d.setValue(field, v.text.toString(), v.color);
}

// Values other than 1 and 2 get the gray text, including the 0 that takeInt gives for a field that
// is not a number.
void showUpdateState(Decoder& d, std::string_view field, qint32 state) {
    if (state == 1)
        d.setValue(field, updateStateTexts[1].toString(), kRed);
    else if (state == 2)
        d.setValue(field, updateStateTexts[2].toString(), kOlive);
    else
        d.setValue(field, updateStateTexts[0].toString(), kGray);
}

// The field's 32 bits are unsigned seconds since 1970-01-01 00:00:00, shown as they are:
// the tracker keeps its own time, so no zone or daylight shift is applied.
QString deviceClockText(qint32 field) {
    // Read as unsigned, the upper half of the range stays after 1970: a field of -1 becomes
    // 4294967295, which falls on 7 February 2106.
    const quint32 s = static_cast<quint32>(field);
    const QDate date = QDate(1970, 1, 1).addDays(s / 86400);
    // The remainder is at most 86399, so the milliseconds fit in an int. For 90061 the date is 2
    // January 1970 and the remaining 3661 seconds give 01:01:01.
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(s % 86400) * 1000);
    const QLocale locale;
    return locale.toString(date, QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(time, longTimeFormat(locale));
}

// Hours:minutes:seconds with hours unpadded and unlimited ("1:02:05", "100:00:00").
QString runTimeText(qint32 r) {
    QString seconds = QString::number(r % 60);
    if (seconds.size() < 2) seconds.prepend(u'0');
    QString minutes = QString::number((r / 60) % 60) + u':' + seconds;
    // Seconds already have two digits, so fewer than five characters means one-digit minutes. For
    // 3725, "2:05" becomes "02:05" and the hour makes it "1:02:05".
    if (minutes.size() < 5) minutes.prepend(u'0');
    return QString::number(r / 3600) + u':' + minutes;
}

} // namespace

bool decodeSERV(Decoder& d) {
    // Only the exact text "0" resets. This key is first in the table, so the reset comes before
    // the other keys of the same block write their values.
    if (d.takeField('\r') == "0") d.display().resetDisplay();
    return true;
}

bool decodeDF(Decoder& d) {
    showUpdateState(d, "LL_DF0", takeInt(d, ';'));
    showUpdateState(d, "LL_DF1", takeInt(d, '\r'));
    return true;
}

bool decodeDN(Decoder& d) {
    d.setValue("LL_DN", takeText(d, '\r'), kBlack);
    return true;
}

bool decodeMN(Decoder& d) {
    d.setValue("LL_MN", takeText(d, '\r'), kBlack);
    return true;
}

bool decodePB(Decoder& d) {
    const qint32 supply = takeInt(d, ';');
    // The field is in thousandths of a volt: 6999 is red, 7000 to 11999 olive, 12000 and above
    // black. A field that is not a number counts as 0 and shows red.
    const Rgb supplyColor = supply < 7000 ? kRed : supply < 12000 ? kOlive : kBlack;
    d.setValue("LL_PB0", formatFixed(supply / 1000.0, 2) + QStringLiteral(" В"), supplyColor);

    const qint32 battery = takeInt(d, '\r');
    // Each threshold is the lower bound of the next bar step: 3700 gives step 2 and olive, 3900
    // gives step 3 and black.
    const int level = battery < 3300 ? 0 : battery < 3600 ? 1 : battery < 3900 ? 2 : battery < 4200 ? 3 : 4;
    d.display().setBarPosition("SB_PB", level);
    const Rgb batteryColor = level == 0 ? kRed : level < 3 ? kOlive : kBlack;
    d.setValue("LL_PB1", u' ' + formatFixed(battery / 1000.0, 2) + QStringLiteral(" В"), batteryColor);
    return true;
}

bool decodeDI(Decoder& d) {
    const qint32 code = takeInt(d, ';');
    // A code outside the table writes nothing, so the row keeps its previous text.
    for (const Model& m : kModels) {
        if (m.code == code) d.setValue("LL_DI0", m.text.toString(), kBlack);
    }
    const qint32 major = takeInt(d, ';');
    const qint32 minor = takeInt(d, '\r');
    d.setValue("LL_DI1", QString::number(major) + u'.' + QString::number(minor), kBlack);
    return true;
}

bool decodeTW(Decoder& d) {
    d.setValue("LL_TW0", deviceClockText(takeInt(d, ';')), kBlack);
    d.setValue("LL_TW1", runTimeText(takeInt(d, '\r')), kBlack);
    return true;
}

bool decodeDS(Decoder& d) {
    // A field that is not a number gives 0, so every bit then reads as clear.
    const quint32 flags = static_cast<quint32>(takeInt(d, '\r'));
    const auto bit = [flags](int n) { return (flags >> n & 1u) != 0; };
    const bool sim2Works = bit(13);

    show(d, "LL_DS0", bit(0) ? kOk : kNoSettings);
    show(d, "LL_DS1", bit(1) ? kOk : kFault);
    show(d, "LL_DS2", bit(2) ? kOk : kFault);
    show(d, "LL_DS4", bit(4) && bit(5) ? kOk : kFault);
    // Bit 13 decides which of the two rows is marked as in use; bits 6 and 16 tell whether each is
    // found. With all three set (73792), LL_DS6 shows plain Ok and LL_DS62 the in-use text.
    show(d, "LL_DS6", !bit(6) ? kNotFound : sim2Works ? kOk : kOkInUse);
    show(d, "LL_DS62", !bit(16) ? kNotFound : sim2Works ? kOkInUse : kOk);
    // Bit 7 gates bit 8, as bit 17 gates bit 18 below: with the gate clear, the result bit is
    // ignored.
    show(d, "LL_DS8", !bit(7) ? kNotNeeded : bit(8) ? kOk : kFault);
    show(d, "LL_DS82", !bit(17) ? kNotNeeded : bit(18) ? kOk : kFault);
    // With neither GPS bit set the module says nothing; the row keeps what it showed.
    if (bit(9) || bit(10)) show(d, "LL_DS10", bit(9) && bit(10) ? kOk : bit(9) ? kNoNmea : kNoPower);
    show(d, "LL_DS11", bit(11) ? kOk : kFault);
    return true;
}

} // namespace korvel
