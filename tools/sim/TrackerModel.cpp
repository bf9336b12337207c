#include "TrackerModel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <initializer_list>

namespace {

QByteArray N(qint64 Value) {
    return QByteArray::number(Value);
}

// A float value as the tracker sends it: the decimal of its 32 IEEE bits.
QByteArray FloatBits(float Value) {
    return N(std::bit_cast<quint32>(Value));
}

// ">" Key "=" fields joined by ";" CR LF.
QByteArray Line(const QByteArray& Key, std::initializer_list<QByteArray> Fields) {
    QByteArray L = '>' + Key + '=';
    bool First = true;
    for (const QByteArray& F : Fields) {
        if (!First) L += ';';
        L += F;
        First = false;
    }
    return L + "\r\n";
}

QByteArray Fixed(double Value, int Decimals) {
    return QByteArray::number(Value, 'f', Decimals);
}

// The operator "МТС" in Windows-1251.
const QByteArray OperatorName = "\xCC\xD2\xD1";

} // namespace

TTrackerModel::TTrackerModel(quint32 Seed, qint64 ClockStart) : FRandom(Seed), FClock(ClockStart) {}

int TTrackerModel::Uniform(int Low, int High) {
    return std::uniform_int_distribution<int>(Low, High)(FRandom);
}

int TTrackerModel::Vary(int Value, int Step, int Low, int High) {
    return std::clamp(Value + Uniform(-Step, Step), Low, High);
}

QByteArray TTrackerModel::UpdateStates() const {
    return Line("DF", {N(FSettingsUpdate), N(FFirmwareUpdate)});
}

QByteArray TTrackerModel::SelfTest() const {
    // Memories, clock, modem, SIM1, SIM2, motion sensor always fine; SIM1 works.
    qint32 Flags = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 11) | (1 << 16);
    if (!FPin1.contains(' ')) Flags |= (1 << 7) | (1 << 8);
    if (!FPin2.contains(' ')) Flags |= (1 << 17) | (1 << 18);
    // The receiver has power at once and gives NMEA after a few seconds.
    Flags |= 1 << 9;
    if (FUptime >= 3) Flags |= 1 << 10;
    return Line("DS", {N(Flags)});
}

QList<QByteArray> TTrackerModel::Identity() const {
    return {Line("DI", {"201", "3", "14"}), Line("DN", {"100234"}), Line("MN", {"861234050123457"}),
            Line("TW", {N(FClock), N(FUptime)}), UpdateStates()};
}

QList<QByteArray> TTrackerModel::Status() const {
    return {SelfTest(), Line("PB", {N(FSupply), N(FBattery)})};
}

QList<QByteArray> TTrackerModel::Gsm() const {
    return {Line("MO", {OperatorName, "25001"}),
            Line("MD", {"192.0.2.10", "20332", N(FSessions)}),
            Line("ML", {N(FSignal)}),
            Line("MS", {N(FStage)}),
            Line("MT", {N(FSent), N(FReceived), N(FStage >= 7 ? 180 + FSignal * 7 : 0)}),
            Line("MB", {N(FQueue), N(FQueue * 64)}),
            Line("MW", {N(FLastSend), ""}),
            Line("SMS", {"3", "2", "1"}),
            Line("SA", {FPacket > 0 ? "ACK " + N(FPacket) : QByteArray("-")}),
            Line("SS", {N(FPacket), N(FPacket > 0 ? 48 + FPacket % 7 * 16 : 0)})};
}

QList<QByteArray> TTrackerModel::Navigation() const {
    return {Line("GS", {N(FSats), Fixed(FSpeed, 1), "152", N(FHdop), N(FHeading)}),
            Line("GK", {Fixed(FLat, 5), Fixed(FLon, 5)}), Line("GP", {N(FRmc), N(FGga)})};
}

QList<QByteArray> TTrackerModel::Sim(int Which) const {
    const auto& S = FIss[Which - 1];
    return {Line(Which == 1 ? "ISS1" : "ISS2", {S[0], S[1], S[2]})};
}

QList<QByteArray> TTrackerModel::Pins() const {
    return {Line("PIN1", {FPin1}), Line("PIN2", {FPin2})};
}

QList<QByteArray> TTrackerModel::Boot() {
    FUptime = 0;
    FStage = 0;
    FSats = 0;
    FHdop = 99;
    FStreamOn = true;
    FGsmLogOn = true;
    QList<QByteArray> Lines{Line("SERV", {"0"})};
    Lines << Identity() << Status() << Pins() << Sim(1) << Sim(2);
    return Lines;
}

QList<QByteArray> TTrackerModel::NextSecond() {
    ++FUptime;
    ++FClock;

    // Update tasks: requested, then awaiting confirmation, then done.
    if (FUpdateTimer > 0 && --FUpdateTimer % 4 == 0) {
        auto Step = [](int& State) { State = State == 1 ? 2 : 0; };
        if (FSettingsUpdate) Step(FSettingsUpdate);
        if (FFirmwareUpdate) Step(FFirmwareUpdate);
    }

    // GSM: one stage every two seconds up to the confirmed server link.
    if (FStage < 7 && FUptime % 2 == 0 && ++FStage == 6) ++FSessions;
    FSignal = Vary(FSignal, 1, 8, 31);
    ++FLastSend;
    if (FUptime % 10 == 0) {
        ++FRecordsWritten;
        ++FQueue;
    }
    if (FStage >= 7 && FLastSend >= 10) {
        FSent += Uniform(300, 600);
        FReceived += Uniform(20, 40);
        ++FPacket;
        FLastSend = 0;
        FQueue = 0;
        FRecordsRead = FRecordsWritten;
    }

    // Satellites come and go around a target that changes now and then.
    if (FUptime % 20 == 5) FSatTarget = Uniform(3, 14);
    if (FUptime >= 3) FSats += (FSatTarget > FSats) - (FSatTarget < FSats);
    FHdop = FSats > 0 ? std::clamp(8 + (14 - FSats) * 3 + Uniform(0, 3), 6, 99) : 99;
    if (FSats >= 3) {
        FSpeed = Vary(FSpeed, 4, 0, 90);
        FHeading = (FHeading + Uniform(-5, 5) + 360) % 360;
        const double Km = FSpeed / 3600.0;
        FLat += Km / 111.0 * std::cos(FHeading * M_PI / 180);
        FLon += Km / 63.0 * std::sin(FHeading * M_PI / 180);
        FMileage += FSpeed * 100 / 3600 + (Uniform(0, 3600) < FSpeed * 100 % 3600);
        ++FRmc;
        ++FGga;
    }

    FSupply = Vary(FSupply, 120, 11600, 14400);
    if (FUptime % 2 == 0) FBattery = std::min(FBattery + 1, 4200);
    // Fuel is being poured into the tank of sensor 1.
    FFuel = FFuel < 4000 ? FFuel + Uniform(5, 9) : Vary(FFuel, 1, 3990, 4010);
    FFuel2 = Vary(FFuel2, 2, 2190, 2230);
    if (FUptime % 15 == 0) FFuelTemp = Vary(FFuelTemp, 1, 17, 25);
    FRpm = Vary(FRpm, 60, 700, 2400);
    FEngineTemp = std::min(FEngineTemp + (FUptime % 4 == 0), 90);
    FAdBlue = FUptime % 60 == 0 ? std::max(FAdBlue - 1, 5) : FAdBlue;
    if (FUptime % 36 == 0) ++FEngineHours;
    FFuelUsed += FRpm > 1500 ? 1 : FUptime % 3 == 0;
    FCanValid += Uniform(90, 110);
    FCanInvalid += Uniform(0, 10) == 0;
    if (FUptime % 30 == 0) FDoor ^= 1;
    FPulses += Uniform(0, 3);
    FFrequency = Vary(FFrequency, 6, 1480, 1580);
    FAnalog = Vary(FAnalog, 40, 11800, 12900);
    if (FUptime % 20 == 0) {
        FLastBill = std::array{50, 100, 500}[Uniform(0, 2)];
        FBillSum += FLastBill;
        ++FBills;
    }
    FOutput = FUptime % 40 >= 20;

    if (!FStreamOn) return {};

    QList<QByteArray> Lines = Navigation();
    Lines << Line("TW", {N(FClock), N(FUptime)});
    Lines << Line("LLS", {"0", "1", N(FFuel), N(500 + FFuel / 4), N(quint8(FFuelTemp))})
          << Line("LLS", {"1", "2", N(FFuel2), N(500 + FFuel2 / 4), N(quint8(FFuelTemp - 1))});
    Lines << Line("ID0", {"1"}) << Line("IF2", {N(FFrequency)});
    if (FGsmLogOn) {
        Lines << Line("MS", {N(FStage)});
        if (FUptime % 2 == 0)
            Lines << Line("ML", {N(FSignal)}) << Line("MT", {N(FSent), N(FReceived), N(180 + FSignal * 7)})
                  << Line("MB", {N(FQueue), N(FQueue * 64)}) << Line("MW", {N(FLastSend), ""});
        if (FLastSend == 0) Lines << Gsm().mid(8, 2); // the answer and packet of this send
        if (FUptime % 10 == 1) Lines << Gsm().mid(0, 2) << Line("SMS", {"3", "2", "1"});
    }
    if (FUptime % 2 == 0) {
        Lines << Line("PB", {N(FSupply), N(FBattery)}) << Line("RW", {N(FRecordsRead), N(FRecordsWritten)})
              << Line("OWT", {"28FF6A1B64160312", Fixed(FEngineTemp / 4.0 + 10, 1)})
              << Line("OWT", {"28FF0C2D71150355", Fixed(-18.5 + FUptime % 7 / 10.0, 1)})
              << Line("IA3", {N(FAnalog)}) << Line("CV", {"12", N(FCanValid), N(FCanInvalid)});
    }
    Lines << Line("CG", {N(FFuel * 1000 / 4095)}) << Line("CH", {N(FRpm)}) << Line("CI", {N(FEngineTemp)})
          << Line("CJ", {N(FSpeed)}) << Line("CQ", {N(FRpm / 60)}) << Line("CR", {N(FFuel * 3000 / 4095)});
    if (FUptime % 5 == 0) {
        Lines << Line("CA", {N(FEngineHours)}) << Line("CC", {N(FMileage)}) << Line("CE", {N(FFuelUsed)})
              << Line("CK", {N(3200 + FSpeed)}) << Line("CL", {"4100"}) << Line("CM", {"4050"})
              << Line("CN", {"0"}) << Line("CO", {"0"}) << Line("CP", {"0"}) << Line("CS", {"1"})
              << Line("CU", {N(FAdBlue)});
        Lines << Line("ID1", {N(FDoor)}) << Line("II4", {N(FPulses)}) << Line("IU5", {"7"})
              << Line("O16", {N(FOutput)}) << Line("OD7", {"0"});
        const float Base = float(FUptime % 50) / 100;
        Lines << Line("GAS", {"1480", FloatBits(1.2f + Base)}) << Line("GAS", {"10", FloatBits(0.04f)})
              << Line("GAS", {"20", FloatBits(0.06f)}) << Line("GAS", {"70", FloatBits(0.02f)})
              << Line("GAS", {"1520", FloatBits(0.003f)}) << Line("GAS", {"340", FloatBits(0.0f)})
              << Line("GAS", {"960", FloatBits(1.8f + Base)}) << Line("GAS", {"1460", FloatBits(0.5f)});
    }
    if (FUptime % 10 == 0) // the second key of each pair now and then
        Lines << Line("CB", {N(FEngineHours)}) << Line("CD", {N(FMileage)}) << Line("CF", {N(FFuelUsed)});
    switch (FUptime % 15) {
    case 1:
        Lines << Line("ML3", {"0", FloatBits(-18.3f)});
        break;
    case 4:
        Lines << Line("ML3", {"1", FloatBits(-19.1f)});
        break;
    case 7:
        Lines << Line("ML3", {"2", FloatBits(-18.0f)});
        break;
    case 10:
        Lines << Line("ML3", {"3", "1094861653", "1234567"});
        break; // ABCU
    case 13:
        Lines << Line("ML3", {"5", "KV123456"});
        break;
    default:
        break;
    }
    if (FUptime % 20 == 0) Lines << Line("ICT", {N(FLastBill), N(FBillSum), N(FBills)});
    if (FUptime % 30 == 0) Lines << Identity().mid(0, 3) << UpdateStates() << SelfTest();
    return Lines;
}

QList<QByteArray> TTrackerModel::Command(const QByteArray& Text) {
    if (Text.size() < 3 || Text[0] != '>' || Text[2] != ' ') return {};
    const char Letter = Text[1];
    const QByteArray Args = Text.mid(3);
    if (Letter == 'D') {
        const QList<QByteArray> P = Args.split(';');
        if (P.size() != 2) return {};
        const int Action = P[0].toInt(), Value = P[1].toInt();
        switch (Action) {
        case 1:
            return Boot();
        case 10:
            FStreamOn = Value != 0;
            return {};
        case 9:
            FGsmLogOn = Value != 0;
            return {};
        case 8:
            FRecordsRead = FRecordsWritten = FQueue = 0;
            return {Line("RW", {"0", "0"})};
        case 4:
            return Navigation();
        case 0:
        case 2:
        case 3:
            (Action == 0 ? FSettingsUpdate : FFirmwareUpdate) = 1;
            FUpdateTimer = 8;
            return {UpdateStates()};
        default:
            return {};
        }
    }
    if (Letter == 'I') {
        switch (Args.toInt()) {
        case 0:
            return Identity();
        case 1:
            return Status();
        case 3:
            return Sim(1);
        case 4:
            return Pins();
        case 7:
            return Gsm();
        case 9:
            return Sim(2);
        default:
            return {};
        }
    }
    if (Letter == 'S') {
        for (int Which : {1, 2}) {
            const QByteArray Prefix = "ISS" + N(Which) + ' ';
            if (!Args.startsWith(Prefix)) continue;
            const QList<QByteArray> F = Args.mid(Prefix.size()).split(';');
            if (F.size() == 3) std::copy(F.begin(), F.end(), FIss[Which - 1]);
            return {};
        }
        if (Args.startsWith("6;")) FPin1 = Args.mid(2);
        if (Args.startsWith("14;")) FPin2 = Args.mid(3);
    }
    return {};
}

QList<QByteArray> TCommandSplitter::Feed(const QByteArray& Bytes) {
    FPending += Bytes;
    QList<QByteArray> Lines;
    qsizetype End;
    while ((End = FPending.indexOf('\n')) >= 0) {
        QByteArray L = FPending.left(End);
        FPending.remove(0, End + 1);
        L.replace('\r', QByteArray());
        if (!L.isEmpty()) Lines.append(L);
    }
    // A peer that never sends a line feed must not grow this without end.
    if (FPending.size() > 4096) FPending.clear();
    return Lines;
}
