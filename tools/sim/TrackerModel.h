// A simulated tracker: its state, the diagnostic stream it sends second by
// second, and its answers to commands. No I/O here; lines are Windows-1251
// bytes ending with CR LF.
#pragma once

#include <QByteArray>
#include <QList>

#include <random>

namespace korvel {

class TrackerModel {
  public:
    explicit TrackerModel(quint32 seed = 1, qint64 clockStart = 1700000000);

    // Power-up or restart: ">SERV=0", then identity, status and SIM settings.
    QList<QByteArray> boot();
    // Advances the tracker by one second and returns what it sent in it
    // (nothing while the diagnostic stream is off).
    QList<QByteArray> nextSecond();
    // One received command line (without CR/LF, e.g. ">I 1"); returns the answer lines.
    QList<QByteArray> command(const QByteArray& line);

    bool streamOn() const { return streamOn_; }
    bool gsmLogOn() const { return gsmLogOn_; }
    int gsmStage() const { return stage_; }
    int fuelLevel() const { return fuel_; }

  private:
    int vary(int Value, int step, int low, int high);
    int uniform(int low, int high);

    QList<QByteArray> Identity() const;
    QList<QByteArray> status() const;
    QList<QByteArray> Gsm() const;
    QList<QByteArray> Navigation() const;
    QList<QByteArray> sim(int which) const;
    QList<QByteArray> pins() const;
    QByteArray selfTest() const;
    QByteArray updateStates() const;

    std::mt19937 random_;
    qint64 clock_;
    qint64 uptime_ = 0;
    bool streamOn_ = true;
    bool gsmLogOn_ = true;
    QByteArray pin1_ = "1234", pin2_ = "    ";
    QByteArray iss_[2][3] = {{"internet.mts.ru", "mts", "mts"}, {"internet", "gdata", "gdata"}};
    int settingsUpdate_ = 0, firmwareUpdate_ = 0, updateTimer_ = 0;
    int stage_ = 0, signal_ = 18, sessions_ = 0;
    qint64 sent_ = 0, received_ = 0, packet_ = 0;
    int lastSend_ = 0, queue_ = 0;
    int sats_ = 0, satTarget_ = 11, hdop_ = 99, speed_ = 0, heading_ = 90;
    double lat_ = 55.75123, lon_ = 37.61456;
    qint64 rmc_ = 0, gga_ = 0;
    int recordsRead_ = 0, recordsWritten_ = 0;
    int supply_ = 12600, battery_ = 3950;
    int fuel_ = 310, fuel2_ = 2210, fuel3_ = 1030, fuelTemp_ = 21;
    int rpm_ = 800, engineTemp_ = 40, adBlue_ = 78;
    qint64 engineHours_ = 123456, mileage_ = 9876543, fuelUsed_ = 45678;
    qint64 canValid_ = 0, canInvalid_ = 0;
    int door_ = 0, pulses_ = 0, frequency_ = 1530, analog_ = 12345, output_ = 0;
    int bills_ = 0, billSum_ = 0, lastBill_ = 0;
};

// Cuts received bytes into command lines at LF, without CR and LF.
class CommandSplitter {
  public:
    QList<QByteArray> feed(const QByteArray& bytes);

  private:
    QByteArray pending_;
};

} // namespace korvel
