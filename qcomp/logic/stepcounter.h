// The counter steps and the priority step, on the virtual counters of the I/O layer (the
// encoder channels 0 to 200, io/counters.h):
// - "CondMeas>", "CondMeas<": the counter's reading compared with the value (polled every
//   interval in wait mode);
// - "CondMove": true once the reading has moved forward by more than a value >= 0, or back by
//   more than the size of a negative one, since the line was entered (each entry of the line,
//   also a jump back to it, takes a new start; polling it keeps the start);
// - "SetCounter": sets the counter to the value, or with ";m" maps it onto the counter whose
//   number is the value rounded (halves to even); "GetCounter" pushes the reading onto the
//   program's number stack;
// - "SetPriority": the scheduling of the program's thread, 0 idle .. 3 normal .. 6
//   time-critical (the value rounded, halves to even, and clamped).
//
// Parameter texts: "1500.0;1", "Pop;5", "2.0;3;m", "3" (the value with the step's decimals or
// "Pop", ";" and the counter; a missing counter is 1). A counter outside 0 to 200 reads 0 and
// sets nothing. A text that cannot be read (junk in a field, a field too many) is kept as
// written and written back so, said once, and the step does nothing: a condition is false and
// the program moves on. A value that is not a number (popped from the stack) is treated alike.
#pragma once

#include <atomic>

#include "logic/stepbasic.h"

// Halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double value);

// What the counter steps share, on either base (TStepCond or TStepDouble).
template <class Base>
class TCounterStep : public Base
{
public:
    // The virtual counter (encoder channel).
    qint32 CounterNr = 1;

    int Decimals() const override { return 1; }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    // Refuses a value that is not a number (said once).
    bool SetValue(double value) override;
    // "Counter": index, value, "Pop" (and the map box for "SetCounter"/"GetCounter").
    bool Ask() override;
    // The text read as the form says (false: kept as written, the step does nothing).
    bool Readable() const { return readable_; }

protected:
    // Whether the third field ";m" belongs to the text.
    virtual bool TakesMap() const { return false; }
    virtual bool MapOn() const { return false; }
    virtual void SetMapOn(bool) {}
    // The step may act on `context.Value`: its text was readable and the value is a number.
    bool Usable(const TStepContext &context);
    // One line for the operator, once until the text changes.
    void Report(const QString &text);

private:
    QString raw_; // the text as read, written back while it is not readable
    bool readable_ = true;
    TSayOnce reported_;
};

extern template class TCounterStep<TStepCond>;
extern template class TCounterStep<TStepDouble>;

class TStepCounterCond : public TCounterStep<TStepCond>
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("CounterCond"); }
    QString Explanation() const override { return QStringLiteral("Counter condition"); }
    // An unusable line is false at once (never polled for ever).
    int Execute(TStepContext &context) override;

protected:
    double Reading() const;
};

class TStepCondMeasureGT : public TStepCounterCond
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("CondMeas>"); }
    QString Explanation() const override { return QStringLiteral("True when measure is > chosen value"); }
    bool Test(TStepContext &context) override { return Reading() > context.Value; }
};

class TStepCondMeasureLT : public TStepCounterCond
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("CondMeas<"); }
    QString Explanation() const override { return QStringLiteral("True when measure is < chosen value"); }
    bool Test(TStepContext &context) override { return Reading() < context.Value; }
};

class TStepCondMove : public TStepCounterCond
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("CondMove"); }
    QString Explanation() const override
    {
        return QStringLiteral("True when line has gone this much forward(+) or backward(-)");
    }
    // The start position goes to the context's Work2.
    void Enter(TStepContext &context) override;
    bool Test(TStepContext &context) override;
};

class TStepSetCnt : public TCounterStep<TStepDouble>
{
public:
    std::unique_ptr<TStepBasic> Create() const override;

    // Map the counter (";m") instead of setting it.
    quint8 MapMode = 0;

    QString CommandName() const override { return QStringLiteral("SetCounter"); }
    QString Explanation() const override { return QStringLiteral("Set virtual counter value"); }
    int Execute(TStepContext &context) override;

protected:
    bool TakesMap() const override { return true; }
    bool MapOn() const override { return MapMode != 0; }
    void SetMapOn(bool on) override { MapMode = on ? 1 : 0; }
};

class TStepGetCnt : public TStepSetCnt
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("GetCounter"); }
    QString Explanation() const override { return QStringLiteral("Get virtual counter value"); }
    int Execute(TStepContext &context) override;
};

class TStepSetPrio : public TStepDouble
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("SetPriority"); }
    QString Explanation() const override { return QStringLiteral("Thread priority, 0=idle, 3 = normal, 6=TimeCritical"); }
    int Decimals() const override { return 0; }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    bool SetValue(double value) override;
    int Execute(TStepContext &context) override;

private:
    void Report(const QString &text);
    QString raw_;
    bool readable_ = true;
    TSayOnce reported_;
};
