// TcInverter: the frequency set-point of one inverter as a number field. A new frequency goes
// to the inverter's parameter set when drive communication is real (or the set is marked
// simulated), else to the simulated inverter; the field's colour tells failed, disabled,
// simulated and real apart, and a lap timer counts the time the inverter runs.
//
// The inverter side is reached through TInverterDrive until the drive classes exist; without
// one the field behaves as an inverter without a parameter set.
#pragma once

#include <QPointer>
#include <functional>

#include "fields/counter.h"
#include "io/laptimer.h"

// What the field needs of an inverter's parameter set.
class TInverterDrive
{
public:
    virtual ~TInverterDrive() = default;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool on) = 0;
    // Modbus slave number: -33 means no inverter, a negative number one not in use.
    virtual int SlaveNumber() const = 0;
    // The set is simulated even though drive communication is real.
    virtual bool MarkedSimulated() const = 0;
    virtual void SetFrequencyCommand(double hz) = 0;
    virtual double AccelRate() const = 0; // Hz/s
    virtual double DecelRate() const = 0; // Hz/s
    virtual double MaxHz() const = 0;
    virtual double MinHz() const = 0;
    // Where the set passes its run commands while they drive the simulator (drive
    // communication simulated, or the set marked simulated): the signed frequency the motor
    // runs at, 0 when stopped. Any thread.
    virtual void SetSimulatedOutput(std::function<void(double)> output) { (void)output; }
};

// A simulated inverter takes the set-point in Hz.
class TSimInverterInput
{
public:
    virtual ~TSimInverterInput() = default;
    virtual void SetFrequency(double hz) = 0;
};

constexpr int kNoInverterSlave = -33;

// Drive communication simulated: set at start-up, cleared when a real RS-485 port opens or a
// start-up argument asks for real drives. Any thread.
bool DriveCommSimulated();
void SetDriveCommSimulated(bool simulated);

class TcInverter : public TCounter
{
    Q_OBJECT
    Q_PROPERTY(double Freq READ GetValue WRITE SetFreq)
    Q_PROPERTY(int ErrorClr READ ErrorClr WRITE SetErrorClr)
    Q_PROPERTY(int NormalColor READ NormalColor WRITE SetNormalColor)

public:
    explicit TcInverter(QObject *owner = nullptr);

    void SetValue(double f) override;
    void SetFreq(double f) { SetValue(f); }

    TInverterDrive *Params() const { return params_; }
    void SetParams(TInverterDrive *params);
    // The simulated inverter, or nullptr once it has gone (the simulator's window may close
    // before this field does).
    TSimInverterInput *SimInverter() const;
    void SetSimInverter(TSimInverterInput *sim);
    // Called with every new frequency.
    void SetOnFreqChanged(std::function<void(double)> handler) { onFreqChanged_ = std::move(handler); }

    bool GetEnabled() const;
    void SetInverterEnabled(bool on);
    bool IsActive() const;
    bool HasSlave() const;
    bool Failed() const { return failed_; }
    void SetFailed(bool failed);
    double AccelRate() const;
    double DecelRate() const;
    double MaxHz() const;
    double MinHz() const;
    void UpdateColor();
    double RunSeconds() const { return lap_.ElapsedSeconds(); }
    TLapTimer &LapTimer() { return lap_; }

    int ErrorClr() const { return errorClr_; }
    void SetErrorClr(int c) { errorClr_ = c; UpdateColor(); }
    int NormalColor() const { return normalColor_; }
    void SetNormalColor(int c) { normalColor_ = c; UpdateColor(); }

private:
    TInverterDrive *params_ = nullptr;
    TSimInverterInput *sim_ = nullptr;
    QPointer<QObject> simObject_; // the same object when it is a QObject: tells when it went
    bool simIsObject_ = false;
    std::function<void(double)> onFreqChanged_;
    TLapTimer lap_;
    int errorClr_;
    int normalColor_;
    bool failed_ = false;
};
