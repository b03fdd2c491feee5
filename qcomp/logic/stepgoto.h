// The flow steps: "Goto" and its conditional forms, "Repeat", "Pause", "Run", "Start",
// "Wait" and "Call".
//
// A jump target is a relative line number ("Goto: 1" is the next line, "0" polls the step
// itself, "-1" the line before), the id of a line (a label), or one of the words "Pause",
// "Repeat", "Run", "Start", which act on a program: the running one, or the one named after
// " in ". A label named like a word hides the word.
#pragma once

#include "logic/stepbasic.h"

class TStepGoto : public TStepDouble
{
public:
    std::unique_ptr<TStepBasic> Create() const override;

    QString Target;
    QString InProgram;

    int Decimals() const override { return 2; }
    QString CommandName() const override;
    QString Explanation() const override;
    // Target, then "  in  " and InProgram when there is one.
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    void Enter(TStepContext &) override {}
    int Execute(TStepContext &context) override;

    // The relative line number a target gives, or `def` when it starts with no number.
    static double TargetNumber(const QString &target, double def);

protected:
    // The jump to `target` in `inProgram` (empty: the running program).
    int Jump(TStepContext &context, const QString &target, const QString &inProgram);
    // Whether `target` is a line number, the id of a line or one of the four words.
    bool Resolves(const QString &target) const;
};

class TStepIfGoto : public TStepGoto
{
public:
    // The jump when `flag` is set, else the next line.
    virtual int GotoIf(TStepContext &context, bool flag);
};

class TStepIfTrueGoto : public TStepIfGoto
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override;
    QString Explanation() const override;
    int Execute(TStepContext &context) override { return GotoIf(context, context.Cond); }
};

class TStepIfFalseGoto : public TStepIfGoto
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override;
    QString Explanation() const override;
    int Execute(TStepContext &context) override { return GotoIf(context, !context.Cond); }
};

// A "Goto" to its own command word; the parameter text is the program's name only.
// "Repeat" at the end of a program runs it again from its start, at the end of a subroutine
// it returns to the caller.
class TStepRepeat : public TStepGoto
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override;
    QString Explanation() const override;
    QString GetParamText() const override { return InProgram; }
    void SetParamText(const QString &text) override;
    int Execute(TStepContext &context) override;
};

class TStepPause : public TStepRepeat
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override;
    QString Explanation() const override;
};

class TStepRun : public TStepRepeat
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override;
    QString Explanation() const override;
};

class TStepStart : public TStepRepeat
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override;
    QString Explanation() const override;
};

// Waits Value seconds; Cond is true when the whole time passed, false when a pause, stop or
// outside jump cut it short.
class TStepWait : public TStepDouble
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    int Decimals() const override { return 3; }
    QString CommandName() const override;
    QString Explanation() const override;
    int Execute(TStepContext &context) override;
};

// A "Goto" that first puts the next line on the target program's return stack; "Repeat"
// without a program name at the end of the subroutine returns there.
class TStepCall : public TStepGoto
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    QString CommandName() const override;
    QString Explanation() const override;
    int Execute(TStepContext &context) override;
};
