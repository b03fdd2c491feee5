// TYasParams: the parameter set of one inverter on a Modbus line. Its type file names the
// registers; this class adds the device side (reading, writing and storing single parameters)
// and the run command: run, direction, frequency, stop and fault reset, mapped onto registers
// and bit fields that the type file's [Names] section can redefine.
//
// The inverter field (TcInverter) talks to it through TInverterDrive. Positioning, the window
// and the watchdog call it from their threads; every device access goes through the line lock,
// the set's own flags are atomics.
#pragma once

#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>

#include "drives/modbus.h"
#include "io/inverter.h"
#include "params/params.h"

class TYasParams;
class TFormYas;

class TYasParamValue : public TParamValue
{
public:
    explicit TYasParamValue(TYasParams *set) : set_(set) {}

    void DeviceWrite(QString &message, double x) override;
    void DeviceRead(QString &message) override;
    // Writes x; unless `skipCheck`, reads it back. A failed write is the result even when the
    // check read goes well (the value then is what the inverter holds).
    void WriteDevice(QString &message, double x, bool skipCheck);
    // 0 for a read-only ("R") parameter, else the set's registers.
    int RamRegister() const;
    int EepromRegister() const;
    // The store commands; false when the inverter did not take one (a parameter without a
    // store register, or a simulated inverter, has nothing to store and succeeds).
    bool StoreRam();
    bool StoreEeprom();

    // The program steps' device operations: the write with or without its check read, the
    // EEPROM store, and the enter command (the RAM store).
    void WriteToDevice(QString &message, double x, bool readBack) override;
    bool SaveToDevice(QString &message) override;
    bool DeviceEnter(QString &message) override;

private:
    TYasParams *set_;
};

class TYasParams : public TParams, public TInverterDrive
{
    Q_OBJECT
    Q_PROPERTY(int Direction READ GetDirection WRITE SetDirection)
    Q_PROPERTY(int Slave READ Slave WRITE SetSlave)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Simulated READ MarkedSimulated WRITE SetSimulated)

public:
    // The [Names] of the type file, with their defaults.
    struct TNames
    {
        QString run = QStringLiteral("r001"), reverse, reset, direction, hz = QStringLiteral("r002");
        QString maxHz = QStringLiteral("n012"), minHz = QStringLiteral("n017");
        QString accTime = QStringLiteral("n019"), decTime = QStringLiteral("n020");
        QString outWrite = QStringLiteral("r009"), outRead = QStringLiteral("r032");
        QString inRead = QStringLiteral("r043"), inWrite = QStringLiteral("r001");
        QString invStatus = QStringLiteral("r044"), readHz = QStringLiteral("r036");
        QString maxA = QStringLiteral("n032"), readA = QStringLiteral("r039");
        QString maxV = QStringLiteral("n013"), readV = QStringLiteral("r040");
        QString freqRef = QStringLiteral("r035");
        QStringList inputNames{"S1", "S2", "S3", "S4", "S5", "S6"};
        QStringList outputNames{"MA-MC", "M1-M2"};
        int invFault = 0x4000, resetBitValue = 8;
        int inCount = 6, inReadShift = 0, inWriteShift = 4, inWriteStart = 2;
        int outCount = 2, outReadShift = 5, outWriteShift = 0;
        int storeRamRegister = 0, storeEepromRegister = 0;
        QString storeEepromSequence, resetSequence;
        int forwardRun = 1, reverseRun = 3, runBit = 0, directionBit = 0;
        int runMask = 3, directionMask = 3, runMaskOr = 0, directionMaskOr = 0;
    };

    explicit TYasParams(QObject *owner = nullptr);
    ~TYasParams() override;

    TModBusSlave &ModbusSlave() { return slave_; }
    TModbus *Modbus() const { return slave_.Line(); }
    void SetModbus(TModbus *line) { slave_.SetLine(line); }
    const TNames &Names() const { return names_; }

    // Reads [Names], loads the set and binds the command parameters ("Param error" when the
    // run or frequency parameter is missing).
    bool Load(QString &message) override;
    std::unique_ptr<TParamValue> CreateValue() override;
    bool BindCommandParams();

    void SetDirection(int d);
    int GetDirection() const { return direction_.load(); }
    bool Running() const { return running_.load(); }
    int Slave() const { return slave_.Slave(); }
    void SetSlave(int s) { slave_.SetSlave(s); }
    void SetSimulated(bool on) { slave_.SetSimulated(on); }

    // The command registers: each returns whether every frame went through.
    bool ReadCommand();
    bool WriteCommand();
    bool SetFreqSigned(double f);
    bool SetFreq(double f);
    double GetFreq();
    double SetAndReadFreq(double f);
    bool Stop();
    bool ResetFault();
    bool IsFaultFree();
    QString StatusText() const;
    // Whether the last command (SetFreq, Stop) reached the inverter.
    bool LastCommandOk() const { return lastCommandOk_.load(); }
    double LastFreq() const { return lastFreq_.load(); }

    // "name#value;name#value": each set and written in order, stopping at the first error.
    bool RunSequence(const QString &sequence);
    bool StoreAllToEeprom();
    bool StoreAllToRam();

    // Reads a parameter by name from the inverter; `ok` tells whether it answered.
    double ReadParam(const QString &name, bool *ok = nullptr);
    TParamValue *CommandParam(const QString &which) const;

    // TInverterDrive
    bool Enabled() const override { return slave_.Enabled(); }
    void SetEnabled(bool on) override { slave_.SetEnabled(on); }
    int SlaveNumber() const override { return slave_.Slave(); }
    bool MarkedSimulated() const override { return slave_.Simulated(); }
    void SetFrequencyCommand(double hz) override { SetFreq(hz); }
    double AccelRate() const override;
    double DecelRate() const override;
    double MaxHz() const override;
    double MinHz() const override;
    void SetSimulatedOutput(std::function<void(double)> output) override;

    // Why the last command did not reach the inverter (empty after one that did).
    QString LastCommandError() const;

    void ShowWindow() override;
    void ShowInverterWindow();
    TFormYas *InverterWindow() const;

private:
    void ReadNames();
    bool SharedMode() const;
    bool Usable() const { return slave_.IsUsable(); }
    bool WriteParam(TParamValue *p, int value);
    void LogFailure(const QString &what) const;
    // Why a command cannot go out now (no line, port closed, address, disabled, parameters).
    QString UnusableReason() const;
    void SetCommandError(const QString &text);
    // Passes a run command to the simulator when it, not a device, runs this inverter.
    void FollowSimulator(double hz);

    TModBusSlave slave_;
    TNames names_;
    TParamValue *run_ = nullptr, *reverse_ = nullptr, *reset_ = nullptr, *dirParam_ = nullptr, *freq_ = nullptr;
    std::atomic<int> direction_{1};
    std::atomic<bool> running_{false};
    std::atomic<double> lastFreq_{0};
    std::atomic<double> lastSetFreq_{0};
    std::atomic<bool> lastCommandOk_{true};
    QPointer<TFormYas> window_;
    mutable std::mutex simMutex_;
    std::function<void(double)> simOutput_;
    mutable std::mutex commandErrorMutex_;
    QString commandError_;
};

// The bit field rule of the command registers: o | ((a & m) << p), other bits of v kept.
quint32 SetBitFieldValue(quint32 v, int p, quint32 m, quint32 o, quint32 a);
