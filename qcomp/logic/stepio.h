// The I/O steps: input conditions ("CondAInpOn", "CondAInpOff"), outputs ("DoAOutOn",
// "DoAOutOff") and bit simulation ("IOSimuOn", "IOSimuOff"), each on one bit of the I/O
// driver.
//
// Parameter text: the bit's definition line as the I/O window holds it ("3 i cut is up=W"),
// whatever form the file gave (a name, a number, a whole line). Without the I/O window's
// names (iobitnames.h) the text stays as read and a leading number gives the bit. A text that
// names no bit leaves the step without one: its text is written back unchanged, one line says
// so, nothing is switched and its condition is false (the program moves on; it never waits for
// a bit that does not exist).
//
// An input condition followed by "IfTrueGoto"/"IfFalseGoto" reads the bit once. Otherwise it
// waits inside the driver (WaitBitConditionOn/Off without time limit on the program's event):
// Cond is true when the bit got the state, false when the program's event ended the wait (a
// pause, stop, outside jump, restart or the end). A wait that the driver ends for another
// reason (its stop event, a failure) is made again; when the driver keeps failing at once the
// step waits a little between tries, on the program's own interruptible wait.
#pragma once

#include <atomic>

#include "logic/stepbasic.h"

class TStepIOCond : public TStepCond
{
public:
    std::unique_ptr<TStepBasic> Create() const override;

    // The bit; -1 when the text named none.
    qint32 BitNr = 0;

    bool HasBit() const { return BitNr >= 0; }

    QString CommandName() const override { return QStringLiteral("IOCond"); }
    QString Explanation() const override { return QStringLiteral("IO condition"); }
    bool CanSimulate() const override { return true; }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    // "Input/Output": the definition lines, BitNr preselected; OK stores the chosen bit.
    bool Ask() override;
    bool SetValue(double) override { return false; } // the value is not used
    double GetValue() const override { return 0.0; }
    bool HasParamValue() const override { return false; }

protected:
    // Reads the bit once; false without a bit.
    bool BitIs(bool on);
    // Waits in the driver until the bit is `on` (true) or the program's event ends it.
    bool WaitFor(TStepContext &context, bool on);
    // One line for the operator, once per step (the program's thread or the GUI thread).
    void Report(const QString &text);
    // The step has no bit: said once; false.
    bool NoBit();

private:
    QString text_; // as read
    TSayOnce reported_;
};

class TStepCondAInpOn : public TStepIOCond
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("CondAInpOn"); }
    QString Explanation() const override { return QStringLiteral("True when selected input is on  (state)."); }
    bool Test(TStepContext &) override { return BitIs(true); }
    bool SimulatedResult(TStepContext &context) override { return WaitFor(context, true); }
};

class TStepCondAInpOff : public TStepIOCond
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("CondAInpOff"); }
    QString Explanation() const override { return QStringLiteral("True when selected input is off (state)."); }
    bool Test(TStepContext &) override { return BitIs(false); }
    bool SimulatedResult(TStepContext &context) override { return WaitFor(context, false); }
};

// Outputs and simulation: one driver call, then the next line. No conditions, though they
// share the bit of the family.
class TStepDoAOutOn : public TStepIOCond
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("DoAOutOn"); }
    QString Explanation() const override { return QStringLiteral("Set selected output on (perm)."); }
    bool IsCondition() const override { return false; }
    bool CanSimulate() const override { return false; }
    void Enter(TStepContext &context) override { TStepBasic::Enter(context); }
    int Execute(TStepContext &context) override;

protected:
    virtual void Apply();
};

class TStepDoAOutOff : public TStepDoAOutOn
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("DoAOutOff"); }
    QString Explanation() const override { return QStringLiteral("Set selected output off (perm)."); }

protected:
    void Apply() override;
};

class TStepIOSimuOn : public TStepDoAOutOn
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("IOSimuOn"); }
    QString Explanation() const override { return QStringLiteral("Set IO-bit simulated."); }

protected:
    void Apply() override;
};

class TStepIOSimuOff : public TStepDoAOutOn
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("IOSimuOff"); }
    QString Explanation() const override { return QStringLiteral("Set IO-bit not-simulated."); }

protected:
    void Apply() override;
};
