// The parameter steps: a named parameter of the machine's parameter groups (TAllParams: the
// inverters' sets "Line", "Conveyer" ... first), whose value may live in a drive.
// - "ParaWrite": writes the value to the parameter's device (read back unless "R");
//   "ParaSetBits"/"ParaResetBits": the parameter's value rounded with one bit set/cleared,
//   written alike. A write that fails is tried again every interval (the step stays on its
//   line) unless "N": then the program moves on with the condition false.
// - "ParaSave": the value to its value file, then to the device's non-volatile memory; with
//   "R" only the device's enter command. The condition is whether that went through.
// - "ParaRead": reads the parameter from its device and pushes its value onto the number
//   stack; the condition is whether the read went through and the value equals the step's
//   within 0.0001 (a failed read is logged and pushes the last value known).
// - "ParaCondIsBitsSet"/"ParaCondIsBitsReset": reads the parameter and tests one bit (false
//   when the read fails).
// Bit numbers are the value rounded (halves to even), taken as the remainder 0..31 (-1 is
// bit 31, 33 is bit 1).
//
// Parameter text: "Line;<name>;2.5;NR" (group, name, the value with the parameter's decimals,
// 5 while unresolved, or "Pop", then ";" and the flags when any is set). A group name that no
// group has leaves the step unresolved: the text is kept exactly, "Illegal parameter group "
// is said, and the step does nothing (never another group). An unknown name says "Illegal
// param name: ". A text that cannot be read (no number, unknown flags, fields too many) is
// kept as written, said once, and the step does nothing.
//
// Threads: texts and dialogs on the GUI thread; Execute/Test on the program's thread, where
// the device access runs (the serial line's own lock keeps transactions apart).
#pragma once

#include <atomic>

#include "logic/stepbasic.h"

class TParamValue;

class TStepPara : public TStepCond
{
public:
    QString ParamName;
    qint32 ParamIndex = -1;
    // The parameter group; -1 when the text names no group.
    qint32 GroupIndex = 0;
    TParamValue *Param = nullptr;
    qint32 ParamDecimals = 5;
    quint8 NoRepeat = 0; // "N"
    quint8 NoRead = 0;   // "R"

    int Decimals() const override { return ParamDecimals; }
    QString ExtraExplanation() const override;
    bool IsCondition() const override { return false; }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    // The "Parameters" window; OK only with a parameter that resolves.
    bool Ask() override;
    // The device operation of a writing command; "Write OK!" when it went through.
    virtual QString Operate(TStepContext &context);

    // Looks the parameter up in its group; with `messages` the failure is said.
    bool Resolve(bool messages);
    // The group's name as the text gives it.
    QString GroupName() const;
    // The text was read as its form says (false: kept as written, the step does nothing).
    bool Readable() const { return readable_; }

protected:
    // The resolved parameter as it is now (nullptr when unresolved or no longer there).
    TParamValue *Current() const;
    // The step may act: resolved parameter, a value that is a number. Says why not, once.
    TParamValue *Usable(const TStepContext &context);
    // One line for the operator until the step succeeds again or its text changes.
    void Report(const QString &text);
    void Succeeded() { reported_.Reset(); }
    // Writes x as "ParaWrite" does (read back unless "R").
    QString WriteValue(TParamValue *p, double x);
    // The writing commands' Execute: retried every interval unless "N".
    int ExecuteWrite(TStepContext &context);

private:
    QString raw_;        // the text as read, written back while unresolved or unreadable
    QString groupName_;  // the group as the text named it
    bool readable_ = true;
    TSayOnce reported_;
};

class TStepParaSave : public TStepPara
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("ParaSave"); }
    QString Explanation() const override { return QStringLiteral("Saves named parameter to ini-file and EEPROM"); }
    int Execute(TStepContext &context) override;
};

class TStepParaWrite : public TStepPara
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("ParaWrite"); }
    QString Explanation() const override { return QStringLiteral("Writes named parameter."); }
    QString Operate(TStepContext &context) override;
    int Execute(TStepContext &context) override { return ExecuteWrite(context); }
};

class TStepParaRead : public TStepPara
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("ParaRead"); }
    QString Explanation() const override { return QStringLiteral("Read named parameter to stack."); }
    int Execute(TStepContext &context) override;
};

class TStepParaSetBits : public TStepPara
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("ParaSetBits"); }
    QString Explanation() const override { return QStringLiteral("Sets specified bits in named parameter."); }
    QString Operate(TStepContext &context) override;
    int Execute(TStepContext &context) override { return ExecuteWrite(context); }

protected:
    virtual bool BitOn() const { return true; }
};

class TStepParaResetBits : public TStepParaSetBits
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("ParaResetBits"); }
    QString Explanation() const override { return QStringLiteral("Clears specified bits in named parameter."); }

protected:
    bool BitOn() const override { return false; }
};

class TStepParaCondIsBitsSet : public TStepPara
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("ParaCondIsBitsSet"); }
    QString Explanation() const override { return QStringLiteral("Checks if specified bits are set"); }
    bool IsCondition() const override { return true; }
    bool Test(TStepContext &context) override;
    int Execute(TStepContext &context) override { return ExecuteCondition(context); }

protected:
    virtual bool WantSet() const { return true; }
};

class TStepParaCondIsBitsReset : public TStepParaCondIsBitsSet
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override { return QStringLiteral("ParaCondIsBitsReset"); }
    QString Explanation() const override { return QStringLiteral("Checks if specified bits are reset"); }

protected:
    bool WantSet() const override { return false; }
};

// The bit a value names: rounded (halves to even), the remainder 0..31; -1 when no number.
int ParaBitNumber(double value);
