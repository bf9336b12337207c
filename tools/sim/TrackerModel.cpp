/*
 * Simulates a tracker as a set of counters and readings that nextSecond advances and formats as
 * text lines. The const helpers only format the current state, so boot, the stream and the answers
 * to commands share them and agree. command changes that state, and some effects, such as update
 * tasks, play out over later calls of nextSecond. Most periodic events hang on uptime_, which boot
 * sets back to 0. CommandSplitter stands apart and cuts incoming bytes into the lines that command
 * expects.
 */
#include "tools/sim/TrackerModel.h"

#include "commands/CommandTable.h"
#include "commands/SimFields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace korvel {

namespace {

QByteArray N(qint64 Value) {
    return QByteArray::number(Value);
}

// A float value as the tracker sends it: the decimal of its 32 IEEE bits.
QByteArray floatBits(float Value) {
    // N takes 64 bits, so the unsigned pattern survives even with the sign bit set. 0.5f goes out
    // as 1056964608, and negative values come out above 2147483647.
    return N(std::bit_cast<quint32>(Value));
}

// ">" Key "=" fields joined by ";" CR LF.
QByteArray line(const QByteArray& key, std::initializer_list<QByteArray> fields) {
    // The fields "12600" and "3950" under key "PB" give ">PB=12600;3950". An empty field still
    // gets its separator, so the field count stays fixed.
    QByteArray L = '>' + key + '=';
    bool first = true;
    for (const QByteArray& F : fields) {
        if (!first) L += ';';
        L += F;
        first = false;
    }
    return L + "\r\n";
}

QByteArray fixed(double Value, int decimals) {
    return QByteArray::number(Value, 'f', decimals);
}

// The operator "МТС" in Windows-1251.
const QByteArray operatorName = "\xCC\xD2\xD1";

} // namespace

// The same seed and the same sequence of calls repeat the same run within one build, because
// random_ is the only source of chance.
TrackerModel::TrackerModel(quint32 seed, qint64 clockStart) : random_(seed), clock_(clockStart) {}

int TrackerModel::uniform(int low, int high) {
    // Both ends are included, so uniform(0, 2) can serve as an index into three elements.
    return std::uniform_int_distribution<int>(low, high)(random_);
}

// A random walk: moves by at most step either way and is then held within low and high.
int TrackerModel::vary(int Value, int step, int low, int high) {
    return std::clamp(Value + uniform(-step, step), low, high);
}

QByteArray TrackerModel::updateStates() const {
    return line("DF", {N(settingsUpdate_), N(firmwareUpdate_)});
}

QByteArray TrackerModel::selfTest() const {
    // Memories, clock, modem, SIM1, SIM2, motion sensor always fine; SIM1 works.
    qint32 flags = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 11) | (1 << 16);
    // A PIN containing a space counts as not set. The initial pin2_ is four spaces, so bits 17 and
    // 18 stay clear until a PIN is written.
    if (!pin1_.contains(' ')) flags |= (1 << 7) | (1 << 8);
    if (!pin2_.contains(' ')) flags |= (1 << 17) | (1 << 18);
    // The receiver has power at once and gives NMEA after a few seconds.
    flags |= 1 << 9;
    // With the initial PINs the value is 68599 before the third second and 68599 + 1024 = 69623
    // from then on.
    if (uptime_ >= 3) flags |= 1 << 10;
    return line("DS", {N(flags)});
}

QList<QByteArray> TrackerModel::Identity() const {
    return {line("DI", {"201", "3", "14"}), line("DN", {"100234"}), line("MN", {"861234050123457"}),
            line("TW", {N(clock_), N(uptime_)}), updateStates()};
}

QList<QByteArray> TrackerModel::status() const {
    return {selfTest(), line("PB", {N(supply_), N(battery_)})};
}

// nextSecond picks entries from this list by position: 0 and 1 (MO, MD) and 8 and 9 (SA, SS).
// Inserting or reordering lines here means changing those mid() calls too.
QList<QByteArray> TrackerModel::Gsm() const {
    return {line("MO", {operatorName, "25001"}),
            line("MD", {"192.0.2.10", "20332", N(sessions_)}),
            line("ML", {N(signal_)}),
            line("MS", {N(stage_)}),
            line("MT", {N(sent_), N(received_), N(stage_ >= 7 ? 180 + signal_ * 7 : 0)}),
            line("MB", {N(queue_), N(queue_ * 64)}),
            line("MW", {N(lastSend_), ""}),
            line("SMS", {"3", "2", "1"}),
            line("SA", {packet_ > 0 ? "ACK " + N(packet_) : QByteArray("-")}),
            line("SS", {N(packet_), N(packet_ > 0 ? 48 + packet_ % 7 * 16 : 0)})};
}

QList<QByteArray> TrackerModel::Navigation() const {
    return {line("GS", {N(sats_), fixed(speed_, 1), "152", N(hdop_), N(heading_)}),
            line("GK", {fixed(lat_, 5), fixed(lon_, 5)}), line("GP", {N(rmc_), N(gga_)})};
}

QList<QByteArray> TrackerModel::sim(int which) const {
    // which counts from 1 and must be 1 or 2; iss_ counts from 0.
    const auto& S = iss_[which - 1];
    return {line(which == 1 ? "ISS1" : "ISS2", {S[0], S[1], S[2]})};
}

QList<QByteArray> TrackerModel::pins() const {
    return {line("PIN1", {pin1_}), line("PIN2", {pin2_})};
}

// Resets only what a restart loses: uptime, the GSM stage, satellites and the two log switches.
// PINs, SIM settings, position, clock and totals carry over. The resets come first because the
// lines below already report uptime_.
QList<QByteArray> TrackerModel::boot() {
    uptime_ = 0;
    stage_ = 0;
    sats_ = 0;
    hdop_ = 99;
    streamOn_ = true;
    gsmLogOn_ = true;
    QList<QByteArray> lines{line("SERV", {"0"})};
    lines << Identity() << status() << pins() << sim(1) << sim(2);
    return lines;
}

QList<QByteArray> TrackerModel::nextSecond() {
    ++uptime_;
    ++clock_;

    // Update tasks: requested, then awaiting confirmation, then done.
    if (updateTimer_ > 0 && --updateTimer_ % 4 == 0) {
        auto step = [](int& State) { State = State == 1 ? 2 : 0; };
        if (settingsUpdate_) step(settingsUpdate_);
        if (firmwareUpdate_) step(firmwareUpdate_);
    }

    // GSM: one stage every two seconds up to the confirmed server link.
    if (stage_ < 7 && uptime_ % 2 == 0 && ++stage_ == 6) ++sessions_;
    signal_ = vary(signal_, 1, 8, 31);
    ++lastSend_;
    if (uptime_ % 10 == 0) {
        ++recordsWritten_;
        ++queue_;
    }
    // lastSend_ also counts while the link is down, so the first send comes in the very second
    // stage 7 is reached, and later ones every ten seconds.
    if (stage_ >= 7 && lastSend_ >= 10) {
        sent_ += uniform(300, 600);
        received_ += uniform(20, 40);
        ++packet_;
        lastSend_ = 0;
        queue_ = 0;
        recordsRead_ = recordsWritten_;
    }

    // Satellites come and go around a target that changes now and then.
    if (uptime_ % 20 == 5) satTarget_ = uniform(3, 14);
    // The difference of the two comparisons is +1, 0 or -1, so the count moves one satellite a
    // second towards the target.
    if (uptime_ >= 3) sats_ += (satTarget_ > sats_) - (satTarget_ < sats_);
    // Fewer satellites give a larger value: 14 give 8 to 11, 3 give 41 to 44, and none gives 99.
    hdop_ = sats_ > 0 ? std::clamp(8 + (14 - sats_) * 3 + uniform(0, 3), 6, 99) : 99;
    // Position, speed and mileage stand still until three satellites are in use.
    if (sats_ >= 3) {
        speed_ = vary(speed_, 4, 0, 90);
        // Adding 360 keeps the remainder from going negative: 2 - 5 + 360 gives 357.
        heading_ = (heading_ + uniform(-5, 5) + 360) % 360;
        const double km = speed_ / 3600.0;
        // Speed is in km/h. A degree of latitude is about 111 km; a degree of longitude is about
        // 63 km near the starting latitude, so that divisor fits only this region.
        lat_ += km / 111.0 * std::cos(heading_ * M_PI / 180);
        lon_ += km / 63.0 * std::sin(heading_ * M_PI / 180);
        // Counts hundredths of a kilometre in whole numbers. The remainder becomes a chance of one
        // more: at 90 km/h, 9000 / 3600 gives 2 and 1800 is left, so about every other second adds
        // 3, averaging 2.5.
        mileage_ += speed_ * 100 / 3600 + (uniform(0, 3600) < speed_ * 100 % 3600);
        ++rmc_;
        ++gga_;
    }

    supply_ = vary(supply_, 120, 11600, 14400);
    if (uptime_ % 2 == 0) battery_ = std::min(battery_ + 1, 4200);
    // Fuel is being poured into the tank of sensor 1.
    fuel_ = fuel_ < 4000 ? fuel_ + uniform(5, 9) : vary(fuel_, 1, 3990, 4010);
    fuel2_ = vary(fuel2_, 2, 2190, 2230);
    fuel3_ = vary(fuel3_, 1, 1020, 1040);
    if (uptime_ % 15 == 0) fuelTemp_ = vary(fuelTemp_, 1, 17, 25);
    rpm_ = vary(rpm_, 60, 700, 2400);
    engineTemp_ = std::min(engineTemp_ + (uptime_ % 4 == 0), 90);
    adBlue_ = uptime_ % 60 == 0 ? std::max(adBlue_ - 1, 5) : adBlue_;
    if (uptime_ % 36 == 0) ++engineHours_;
    // One unit every second above 1500 rpm, otherwise one every third second.
    fuelUsed_ += rpm_ > 1500 ? 1 : uptime_ % 3 == 0;
    canValid_ += uniform(90, 110);
    canInvalid_ += uniform(0, 10) == 0;
    if (uptime_ % 30 == 0) door_ ^= 1;
    pulses_ += uniform(0, 3);
    frequency_ = vary(frequency_, 6, 1480, 1580);
    analog_ = vary(analog_, 40, 11800, 12900);
    if (uptime_ % 20 == 0) {
        lastBill_ = std::array{50, 100, 500}[uniform(0, 2)];
        billSum_ += lastBill_;
        ++bills_;
    }
    // Off for the first 20 seconds of every 40 and on for the other 20.
    output_ = uptime_ % 40 >= 20;

    // Everything above runs even when the stream is off, so switching it on again shows current
    // values. No random numbers are drawn below, so the log switches do not alter the course of
    // the simulation.
    if (!streamOn_) return {};

    QList<QByteArray> lines = Navigation();
    lines << line("TW", {N(clock_), N(uptime_)});
    // The temperature goes out as one unsigned byte. The values here stay between 16 and 26; a
    // negative one would wrap, -5 becoming 251.
    lines << line("LLS", {"0", "1", N(fuel_), N(500 + fuel_ / 4), N(quint8(fuelTemp_))})
          << line("LLS", {"1", "2", N(fuel2_), N(500 + fuel2_ / 4), N(quint8(fuelTemp_ - 1))});
    // A third sensor, in the auxiliary tank, reports every other second.
    if (uptime_ % 2 == 1)
        lines << line("LLS", {"2", "12", N(fuel3_), N(480 + fuel3_ / 4), N(quint8(fuelTemp_ + 1))});
    lines << line("ID0", {"1"}) << line("IF3", {N(frequency_)});
    if (gsmLogOn_) {
        lines << line("MS", {N(stage_)});
        if (uptime_ % 2 == 0)
            lines << line("ML", {N(signal_)}) << line("MT", {N(sent_), N(received_), N(180 + signal_ * 7)})
                  << line("MB", {N(queue_), N(queue_ * 64)}) << line("MW", {N(lastSend_), ""});
        // lastSend_ was already incremented above, so 0 here means that a send happened in this
        // same second.
        if (lastSend_ == 0) lines << Gsm().mid(8, 2); // the answer and packet of this send
        if (uptime_ % 10 == 1) lines << Gsm().mid(0, 2) << line("SMS", {"3", "2", "1"});
    }
    if (uptime_ % 2 == 0) {
        lines << line("PB", {N(supply_), N(battery_)}) << line("RW", {N(recordsRead_), N(recordsWritten_)})
              << line("OWT", {"28FF6A1B64160312", fixed(engineTemp_ / 4.0 + 10, 1)})
              << line("OWT", {"28FF0C2D71150355", fixed(-18.5 + uptime_ % 7 / 10.0, 1)})
              << line("IA2", {N(analog_)}) << line("CV", {"12", N(canValid_), N(canInvalid_)});
    }
    // Scales the fuel level so that 4095 would give 1000 in CG and 3000 in CR: a level of 4000
    // gives 976 and 2930. Multiplying before dividing keeps the precision.
    lines << line("CG", {N(fuel_ * 1000 / 4095)}) << line("CH", {N(rpm_)}) << line("CI", {N(engineTemp_)})
          << line("CJ", {N(speed_)}) << line("CQ", {N(rpm_ / 60)}) << line("CR", {N(fuel_ * 3000 / 4095)});
    if (uptime_ % 5 == 0) {
        lines << line("CA", {N(engineHours_)}) << line("CC", {N(mileage_)}) << line("CE", {N(fuelUsed_)})
              << line("CK", {N(3200 + speed_)}) << line("CL", {"4100"}) << line("CM", {"4050"})
              << line("CN", {"0"}) << line("CO", {"0"}) << line("CP", {"0"}) << line("CS", {"1"})
              << line("CU", {N(adBlue_)});
        lines << line("ID1", {N(door_)}) << line("II4", {N(pulses_)}) << line("IU5", {"7"})
              << line("O16", {N(output_)}) << line("OD7", {"0"});
        // This block runs every fifth second, so base climbs from 0 to 0.45 in steps of 0.05 and
        // then starts over.
        const float base = float(uptime_ % 50) / 100;
        lines << line("GAS", {"1480", floatBits(1.2f + base)}) << line("GAS", {"10", floatBits(0.04f)})
              << line("GAS", {"20", floatBits(0.06f)}) << line("GAS", {"70", floatBits(0.02f)})
              << line("GAS", {"1520", floatBits(0.003f)}) << line("GAS", {"340", floatBits(0.0f)})
              << line("GAS", {"960", floatBits(1.8f + base)}) << line("GAS", {"1460", floatBits(0.5f)});
    }
    if (uptime_ % 10 == 0) // the second key of each pair now and then
        lines << line("CB", {N(engineHours_)}) << line("CD", {N(mileage_)}) << line("CF", {N(fuelUsed_)});
    // Spreads the five ML3 lines over a 15-second cycle, three seconds apart. The first field
    // tells them apart, and the last two carry plain text instead of float bits.
    switch (uptime_ % 15) {
    case 1:
        lines << line("ML3", {"0", floatBits(-18.3f)});
        break;
    case 4:
        lines << line("ML3", {"1", floatBits(-19.1f)});
        break;
    case 7:
        lines << line("ML3", {"2", floatBits(-18.0f)});
        break;
    case 10:
        lines << line("ML3", {"3", "1094861653", "1234567"});
        break; // ABCU
    case 13:
        lines << line("ML3", {"5", "KV123456"});
        break;
    default:
        break;
    }
    if (uptime_ % 20 == 0) lines << line("ICT", {N(lastBill_), N(billSum_), N(bills_)});
    // The first three identity lines only: TW has already gone out this second, and DF follows
    // from updateStates.
    if (uptime_ % 30 == 0) lines << Identity().mid(0, 3) << updateStates() << selfTest();
    return lines;
}

QList<QByteArray> TrackerModel::command(const QByteArray& text) {
    // What the window sends is read with the window's own command table and SIM write
    // parser (korvel_commands), so the two never spell a command differently.
    if (const std::optional<SimWrite> write = parseSimWrite(text)) {
        // A PIN write changes only that SIM's PIN, while the other kind replaces all three access
        // settings together.
        if (write->kind == SimWrite::Kind::Pin) {
            (write->sim == Sim::First ? pin1_ : pin2_) = write->pin;
        } else {
            // Points into iss_ itself, so the assignments change the stored settings that sim()
            // reads back.
            QByteArray* S = iss_[write->sim == Sim::First ? 0 : 1];
            S[0] = write->apn;
            S[1] = write->login;
            S[2] = write->password;
        }
        return {}; // read back with "Прочитать"
    }
    const CommandDef* command = parseCommand(text);
    if (!command) return {}; // not a command this tracker knows
    const std::string_view action = command->action;
    // The whole boot sequence is the answer, even if the stream was off, and both logs are on
    // again afterwards.
    if (action == "DeviceRestart") return boot();
    if (action == "LogOn" || action == "LogOff") {
        streamOn_ = action == "LogOn";
        return {};
    }
    // This switch has a visible effect only while the main stream is on, since nextSecond returns
    // before testing it otherwise.
    if (action == "GSMLogOn" || action == "GSMLogOff") {
        gsmLogOn_ = action == "GSMLogOn";
        return {};
    }
    if (action == "UpdateParam") return Identity();
    if (action == "UpdateState") return status();
    if (action == "GSMUpdate") return Gsm();
    if (action == "CoordinatePack") return Navigation();
    if (action == "ClearMemory") {
        // The queue is cleared together with the record counters; the packet number and traffic
        // totals go on.
        recordsRead_ = recordsWritten_ = queue_ = 0;
        return {line("RW", {"0", "0"})};
    }
    if (action == "SettingsUpdateWeb" || action == "DeviceUpdateWeb" || action == "DeviceUpdateLocal") {
        (action == "SettingsUpdateWeb" ? settingsUpdate_ : firmwareUpdate_) = 1;
        // Eight seconds, which nextSecond splits into two steps of four; the answer already shows
        // the new state 1.
        updateTimer_ = 8;
        return {updateStates()};
    }
    if (action == "SettingsPinRead") return pins();
    if (action == "SettingsStrRead") return sim(1);
    if (action == "SettingsStrRead2") return sim(2);
    // A command that is in the table but has no case above gets no answer, just like an unknown
    // one.
    return {};
}

QList<QByteArray> CommandSplitter::feed(const QByteArray& bytes) {
    // An unfinished line waits here for the next call: ">I" followed by " 1\r\n" comes out as one
    // line, ">I 1".
    pending_ += bytes;
    QList<QByteArray> lines;
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        QByteArray L = pending_.left(end);
        pending_.remove(0, end + 1);
        // Removes every CR, not just one at the end; a line left empty by this is dropped, so
        // command never sees it.
        L.replace('\r', QByteArray());
        if (!L.isEmpty()) lines.append(L);
    }
    // A peer that never sends a line feed must not grow this without end.
    if (pending_.size() > 4096) pending_.clear();
    return lines;
}

} // namespace korvel
