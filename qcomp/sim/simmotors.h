// The simulation proper: a motor that moves an object while its speed is not 0, a simulated
// inverter that gives a motor its speed from a frequency, the roll line (a motor that moves a
// sheet), the simulated encoder that counts the motion into the I/O layer's channels, and the
// two drawn marks (hair line, mask piece).
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "io/inverter.h"
#include "sim/simuobject.h"

class TsMotorObject : public TaSimuObject
{
    Q_OBJECT
    Q_PROPERTY(double Rpm READ Rpm WRITE SetRpm)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(double Speed READ Speed WRITE SetSpeed)

public:
    explicit TsMotorObject(QObject *owner = nullptr);

    double Rpm() const { return rpm_; }
    void SetRpm(double r) { rpm_ = r; }
    double Ratio() const { return ratio_; }
    void SetRatio(double r) { ratio_ = r; }
    double Speed() const { return speed_; }
    // The timer runs exactly while the speed is not 0.
    virtual void SetSpeed(double v);
    bool Running() const { return timer_.isActive(); }
    // One timer tick (20 ms): nothing for a plain motor.
    virtual void Step() {}
    // Millimetres per tick at the current speed.
    double TickDistance() const { return speed_ * ratio_ * rpm_; }
    // What this step moves: a tick's distance scaled by the time that really passed since the
    // last step (a late timer does not slow the motor down; at most five ticks at once). A step
    // called by hand is one tick.
    double StepDistance() const { return TickDistance() * stepScale_; }

    void ReadText(QString &text) override;
    TFormSimuEdit *CreateEditor() override;

protected:
    QString TextPart() const override;

private:
    double speed_ = 0, rpm_ = 0, ratio_ = 0;
    double stepScale_ = 1;
    QElapsedTimer lastStep_;
    QTimer timer_;
};

// Thread-safe: a frequency set on another thread reaches the motor on the GUI thread.
class TsInverter : public TaSimuObject, public TSimInverterInput
{
    Q_OBJECT
    Q_PROPERTY(double Freq READ Freq WRITE SetFreq)
    Q_PROPERTY(double RampRate READ RampRate WRITE SetRampRate)

public:
    explicit TsInverter(QObject *owner = nullptr);
    double Freq() const { return freq_.load(); }
    void SetFreq(double hz);
    // Hz/s toward a new frequency, stepped every 20 ms as a real inverter ramps; 0 (the
    // default) gives the motor the new frequency at once.
    double RampRate() const { return rampRate_; }
    void SetRampRate(double r) { rampRate_ = r > 0 ? r : 0; }
    // The frequency the motor runs at now.
    double Output() const { return output_; }
    TsMotorObject *Motor() const { return motor_; }
    void SetMotor(TsMotorObject *motor) { motor_ = motor; }
    void SetFrequency(double hz) override;
    // A drive of the program commands this inverter (its motor moves only by those commands).
    bool Driven() const { return driven_; }
    void SetDriven(bool on) { driven_ = on; }

private:
    void RampStep();

    std::atomic<double> freq_{0};
    QPointer<TsMotorObject> motor_;
    double rampRate_ = 0;
    double output_ = 0;
    bool driven_ = false;
    QTimer ramp_;
    QElapsedTimer lastRamp_;
};

class TsEncoder : public TaSimuObject
{
    Q_OBJECT
    Q_PROPERTY(int CounterNr READ CounterNr WRITE SetCounterNr)

public:
    explicit TsEncoder(QObject *owner = nullptr);
    int CounterNr() const { return counterNr_; }
    void SetCounterNr(int n);
    int ActiveChannel() const { return active_; }
    // The strip under it moved by dx (toward smaller x counts up, on a channel or locally).
    void Count(double dx);
    void SetReading(double v);
    double Reading();
    void Loaded() override;

protected:
    void Paint(QPainter &painter) override;

private:
    double local_ = 0;
    int counterNr_;
    int active_;
};

class TsLine : public TsMotorObject
{
    Q_OBJECT
    Q_PROPERTY(int RollCount READ RollCount WRITE SetRollCount)

public:
    explicit TsLine(QObject *owner = nullptr);
    TaSimuObject *Sheet() const { return sheet_; }
    void SetSheet(TaSimuObject *sheet) { sheet_ = sheet; }
    // A wheel running on the rolls themselves: it counts every move of the line, loaded or not
    // (the conveyor's own travel, apart from anything the program estimates).
    TsEncoder *Encoder() const { return encoder_; }
    void SetEncoder(TsEncoder *e) { encoder_ = e; }
    int RollCount() const { return rollCount_; }
    void SetRollCount(int n);
    void Step() override;
    void ReadText(QString &text) override;
    TFormSimuEdit *CreateEditor() override;

protected:
    QString TextPart() const override;
    void Paint(QPainter &painter) override;

private:
    QPointer<TaSimuObject> sheet_;
    QPointer<TsEncoder> encoder_;
    int rollCount_ = 5;
};

class THairLine : public TaSimuObject
{
    Q_OBJECT
    Q_PROPERTY(THairLineDirection LineDirection READ LineDirection WRITE SetLineDirection)

public:
    enum THairLineDirection { hldVertical, hldHorizontal, hldRaising, hldSinking };
    Q_ENUM(THairLineDirection)
    explicit THairLine(QObject *owner = nullptr) : TaSimuObject(owner) {}
    THairLineDirection LineDirection() const { return dir_; }
    void SetLineDirection(THairLineDirection d);

protected:
    void Paint(QPainter &painter) override;

private:
    THairLineDirection dir_ = hldVertical;
};

class TMaskPiece : public TaSimuObject
{
    Q_OBJECT
    Q_PROPERTY(bool Upwards READ Upwards WRITE SetUpwards)
    Q_PROPERTY(int xu1 MEMBER xu1)
    Q_PROPERTY(int xu2 MEMBER xu2)
    Q_PROPERTY(int xl1 MEMBER xl1)
    Q_PROPERTY(int xl2 MEMBER xl2)

public:
    explicit TMaskPiece(QObject *owner = nullptr) : TaSimuObject(owner) {}
    bool Upwards() const { return upwards_; }
    void SetUpwards(bool u) { upwards_ = u; update(); }
    // The octagon in pixels within `r` (corners cut by the percentages of the smaller side).
    QPolygon Outline(const QRect &r) const;
    int xu1 = 30, xu2 = 30, xl1 = 30, xl2 = 30;

protected:
    void Paint(QPainter &painter) override;

private:
    bool upwards_ = false;
};
