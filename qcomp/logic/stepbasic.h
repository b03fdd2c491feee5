// The step objects of the logic programs: one per line of a program file. TStepBasic is the
// base of every command; TStepDouble carries one number, TStepCond is the base of every
// condition, TStepDummy fills the empty line that ends every list.
//
// New steps are made from a registry prototype (TAvailableSteps) through Create(), so a
// module that gives a command its behaviour only registers its class for the command's name.
//
// Threads: lists are built and edited on the GUI thread; program threads call Enter and
// Execute while every other field stays as it is (editing pauses the programs first). The
// one value that changes while programs run, a number step's Value, is an atomic.
#pragma once

#include <QString>
#include <atomic>
#include <memory>

class TAllSteps;
class TOneProgStep;
class TStepProgram;

// Style bits of a step's line in the editor.
enum TStepFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// What a program hands to the step it runs; one per program, used by its thread only.
struct TStepContext
{
    double Value = 0;     // the step's number (or one popped from the number stack)
    double Work1 = 0;
    double Work2 = 0;
    qint32 WorkInt = 0;
    quint16 WorkWord1 = 0;
    quint16 WorkWord2 = 0;
    QString WorkText;
    void *WorkRef = nullptr;  // an object a step found on Enter
    int HeaderLine = -1;      // line of the running program's header
    TStepProgram *Program = nullptr;
    bool Cond = false;        // the last condition's result, kept from step to step
};

class TStepBasic
{
public:
    TStepBasic() = default;
    virtual ~TStepBasic() = default;
    TStepBasic(const TStepBasic &) = delete;
    TStepBasic &operator=(const TStepBasic &) = delete;

    // A new step of the same class with default fields.
    virtual std::unique_ptr<TStepBasic> Create() const;

    QString Id;
    TOneProgStep *Owner = nullptr;
    TAllSteps *Steps = nullptr;
    QString Comment;
    int Line = 0;

    virtual bool IsPop() const { return false; }
    virtual void SetPop(bool) {}
    // The step's own edit dialog; true when confirmed.
    virtual bool Ask() { return true; }
    virtual bool AskValue() { return Ask(); }
    virtual QString CommandName() const;
    // Commands inserted with a new step before and after it, names separated by ";".
    virtual QString StepsBefore() const { return QString(); }
    virtual QString StepsAfter() const { return QString(); }
    virtual QString Explanation() const;
    virtual QString ExtraExplanation() const { return QString(); }
    virtual int NextLine() const { return Line + 1; }
    // Runs the step for a program; the line to run next.
    virtual int Execute(TStepContext &context);
    // The step becomes a program's current line (before Execute).
    virtual void Enter(TStepContext &context);
    virtual QString GetParamText() const;
    virtual void SetParamText(const QString &text);
    virtual bool IsCondition() const { return false; }
    // The "Comment and id" dialog; true when confirmed with OK.
    virtual bool EditCommentAndId();
    virtual bool SetValue(double value);
    virtual double GetValue() const { return 0.0; }
    // Whether GetValue holds a value worth storing as a program parameter.
    virtual bool HasParamValue() const { return true; }
    virtual int Level() const { return 0; }
    virtual int BackColor() const { return 0; } // 0: default
    virtual int FontColor() const { return 0; }
    virtual int FontStyle() const { return 0; } // TStepFontStyle bits

    // A program parameter: the id holds "?".
    bool IsParam() const { return Id.contains(QLatin1Char('?')); }
    // Placed on a line of a list.
    bool IsPlaced() const { return Owner && Steps; }
    // A text for the operator: the list's messages, or the program error log off a list.
    // Any thread.
    void Say(const QString &text) const;
};

// A text a step says once, until Reset: a line that cannot act (a text that cannot be read, a
// control that is missing) is said on its first pass, not on every one. Any thread.
class TSayOnce
{
public:
    void Say(const TStepBasic &step, const QString &text)
    {
        if (!said_.exchange(true))
            step.Say(text);
    }
    void Reset() { said_.store(false, std::memory_order_relaxed); }

private:
    std::atomic_bool said_{false};
};

// The base of every step that carries one number.
class TStepDouble : public TStepBasic
{
public:
    std::unique_ptr<TStepBasic> Create() const override;

    std::atomic<double> Value{0.0};
    bool Pop = false; // take the value from the program's number stack when run

    virtual int Decimals() const { return 4; }

    bool IsPop() const override { return Pop; }
    void SetPop(bool pop) override { Pop = pop; }
    // The numeric keypad on the value.
    bool Ask() override;
    bool AskValue() override { return Ask(); }
    QString CommandName() const override;
    QString Explanation() const override;
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    // Stores the value and marks the list's parameters as changed.
    bool SetValue(double value) override;
    double GetValue() const override { return Value.load(std::memory_order_relaxed); }
    void Enter(TStepContext &context) override;
};

// The base of every condition step.
class TStepCond : public TStepDouble
{
public:
    std::unique_ptr<TStepBasic> Create() const override;

    // 1: wait until the condition holds; 0: evaluate once for the conditional jump below.
    std::atomic<quint8> WaitMode{1};

    int Decimals() const override { return 0; }
    virtual bool Test(TStepContext &context);
    // Waits or records the result (see Execute).
    virtual int ExecuteCondition(TStepContext &context);
    // Whether the step can block on the program's event until it holds.
    virtual bool CanSimulate() const { return false; }
    // Blocks until the condition holds or the program's event is set.
    virtual bool SimulatedResult(TStepContext &context);

    // A condition directly followed by "IfTrueGoto"/"IfFalseGoto" is tested once and the
    // jump decides; any other condition is polled every Interval until it holds.
    int Execute(TStepContext &context) override { return ExecuteCondition(context); }
    bool IsCondition() const override { return true; }
    void Enter(TStepContext &context) override;
};

// The step of the empty line that ends every list; never registered as a command.
class TStepDummy : public TStepBasic
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    int Level() const override { return 2000; }
    int FontColor() const override { return 0; }
};
