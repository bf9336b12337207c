// A simulated tracker: its state, the diagnostic stream it sends second by
// second, and its answers to commands. No I/O here; lines are Windows-1251
// bytes ending with CR LF.
#pragma once

#include <QByteArray>
#include <QList>

#include <random>

class TTrackerModel {
  public:
    explicit TTrackerModel(quint32 Seed = 1, qint64 ClockStart = 1700000000);

    // Power-up or restart: ">SERV=0", then identity, status and SIM settings.
    QList<QByteArray> Boot();
    // Advances the tracker by one second and returns what it sent in it
    // (nothing while the diagnostic stream is off).
    QList<QByteArray> NextSecond();
    // One received command line (without CR/LF, e.g. ">I 1"); returns the answer lines.
    QList<QByteArray> Command(const QByteArray& Line);

    bool StreamOn() const { return FStreamOn; }
    bool GsmLogOn() const { return FGsmLogOn; }
    int GsmStage() const { return FStage; }
    int FuelLevel() const { return FFuel; }

  private:
    int Vary(int Value, int Step, int Low, int High);
    int Uniform(int Low, int High);

    QList<QByteArray> Identity() const;
    QList<QByteArray> Status() const;
    QList<QByteArray> Gsm() const;
    QList<QByteArray> Navigation() const;
    QList<QByteArray> Sim(int Which) const;
    QList<QByteArray> Pins() const;
    QByteArray SelfTest() const;
    QByteArray UpdateStates() const;

    std::mt19937 FRandom;
    qint64 FClock;
    qint64 FUptime = 0;
    bool FStreamOn = true;
    bool FGsmLogOn = true;
    QByteArray FPin1 = "1234", FPin2 = "    ";
    QByteArray FIss[2][3] = {{"internet.mts.ru", "mts", "mts"}, {"internet", "gdata", "gdata"}};
    int FSettingsUpdate = 0, FFirmwareUpdate = 0, FUpdateTimer = 0;
    int FStage = 0, FSignal = 18, FSessions = 0;
    qint64 FSent = 0, FReceived = 0, FPacket = 0;
    int FLastSend = 0, FQueue = 0;
    int FSats = 0, FSatTarget = 11, FHdop = 99, FSpeed = 0, FHeading = 90;
    double FLat = 55.75123, FLon = 37.61456;
    qint64 FRmc = 0, FGga = 0;
    int FRecordsRead = 0, FRecordsWritten = 0;
    int FSupply = 12600, FBattery = 3950;
    int FFuel = 310, FFuel2 = 2210, FFuelTemp = 21;
    int FRpm = 800, FEngineTemp = 40, FAdBlue = 78;
    qint64 FEngineHours = 123456, FMileage = 9876543, FFuelUsed = 45678;
    qint64 FCanValid = 0, FCanInvalid = 0;
    int FDoor = 0, FPulses = 0, FFrequency = 1530, FAnalog = 12345, FOutput = 0;
    int FBills = 0, FBillSum = 0, FLastBill = 0;
};

// Cuts received bytes into command lines at LF, without CR and LF.
class TCommandSplitter {
  public:
    QList<QByteArray> Feed(const QByteArray& Bytes);

  private:
    QByteArray FPending;
};
