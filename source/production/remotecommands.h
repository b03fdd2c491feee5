// Remote commands: texts that a site's production database sends to the line through the
// communication module ("RUN:2500;10", "STOP:text;CL", "MSG:text", "CALC:FormQ7100.X = 1",
// "QUERY:FormQ7100.CounterMitta", "STARTPROG:Name", "STOPPROG:Name").
//
// ParseRemoteCommand reads one command: the keyword is recognised on the upper-case form, the
// text after the first ":" is cut at ";" into a first and a second argument ("RUN:", "STOP:"
// and "MSG:" take them from the upper-case form, the others as received). TRemoteCommands
// checks and runs a parsed command on a TRemoteTarget (the main window); a command it refuses
// changes nothing and is logged with its reason. No window here; GUI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class TRemoteKind { None, Run, Stop, Msg, Calc, Query, StartProg, StopProg, Unknown };

struct TRemoteCommand
{
    TRemoteKind Kind = TRemoteKind::None;
    QString Keyword; // "RUN:" …, empty when none was recognised
    QString Arg1, Arg2;
    // Why the text is only logged (empty, not text, filling the module's buffer, unknown).
    QString Refusal;
};

// The longest command taken: a text of 255 characters or more filled the module's answer
// buffer of 256 bytes and may have been cut short.
constexpr int kRemoteCommandMax = 254;

TRemoteCommand ParseRemoteCommand(const QString &text);
// The lines of a message text: cut at every backslash followed by "n" or "N" (the text may
// have been upper-cased on its way).
QStringList SplitMessageText(const QString &text);
// The command as a log shows it: control characters as "\xNN", so that a command never
// makes a log line of its own.
QString RemoteLogText(const QString &text);

// "RUN:" arguments checked as the operator's own entry of a line is: the length a plain
// number ("." as decimal point) above 0 and at most 30000 mm, the quantity a whole number
// from 1 to 300. An empty argument keeps the window's value (nullopt).
struct TRunArguments
{
    std::optional<double> Length;
    std::optional<int> Qty;
    QString Refusal; // empty when both may be used
};
TRunArguments CheckRunArguments(const QString &length, const QString &qty);

// What the commands act on.
class TRemoteTarget
{
public:
    virtual ~TRemoteTarget() = default;
    // Whether the line stands (main state "Stop"): only then may "RUN:" change the line.
    virtual bool LineStopped() const = 0;
    // The length and quantity the line would run with.
    virtual double Length() const = 0;
    virtual int Qty() const = 0;
    // Why the machine cannot make that length (the press); empty when it can.
    virtual QString LengthRefusal(double len) { (void)len; return {}; }
    // "RUN:" with a new length or quantity: the ready order is finished and a new line of the
    // manual order takes them.
    virtual void NewManualLine(double len, int qty) = 0;
    // "Batch run" pressed down.
    virtual void StartBatch() = 0;
    virtual void StopLine() = 0;
    virtual void ClearMessages() = 0;
    virtual void ShowMessageText(const QString &text) = 0;
    virtual bool Calc(const QString &expression) = 0;
    virtual double Query(const QString &expression) = 0;
    // An event for the database ("Query", value).
    virtual void Tell(const QString &name, const QString &text) = 0;
    virtual bool StartProgram(const QString &name) = 0;
    virtual bool StopProgram(const QString &name) = 0;
};

class TRemoteCommands
{
public:
    // `log(kind, line)`: "rd" for what was done, "le" for refusals.
    TRemoteCommands(TRemoteTarget *target, std::function<void(const QString &kind, const QString &line)> log);

    // Runs one command as it came from the module; true when it was carried out.
    bool Execute(const QString &text);

private:
    bool Run(const TRemoteCommand &c, const QString &text);
    void Refuse(const QString &reason, const QString &text);

    TRemoteTarget *target_;
    std::function<void(const QString &, const QString &)> log_;
};
