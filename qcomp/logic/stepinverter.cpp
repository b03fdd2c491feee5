/*
 * Parses, resolves and runs the Inverter step. SetParamText splits "name;command;value"; when the
 * text is readable, Resolve turns the name into an index in the shared gate's list and the command
 * into an index in Commands(). Execute checks that index against the gate again before acting, so
 * a gate whose list changed since then only gets a report. Ask edits the step through a dialog
 * whose check rejects names and commands that would not resolve. Problems are reported once
 * through reported_ until a command succeeds or the text or answer is replaced.
 */
#include "logic/stepinverter.h"

#include <algorithm>
#include <cmath>

#include "dialogs/numtext.h"
#include "logic/invertergate.h"
#include "logic/paradialogs.h"
#include "logic/stepcounter.h"
#include "logic/stepprogram.h"

namespace {

// Written in place of the value when the step takes its value popped.
const QString kPop = QStringLiteral("Pop");

// A watchdog or inverter number from the value: rounded, halves to even.
int Number(double value) { return int(std::clamp(RoundHalfEven(value), -1e6, 1e6)); }

// The gate's inverter of that name exactly; -1 when none.
int IndexOfInverter(const TInverterGate *gate, const QString &name)
{
    // A missing gate gives -1, as does a name matched by no inverter exactly.
    for (int i = 0; gate && i < gate->Count(); ++i)
        if (gate->Name(i) == name)
            return i;
    return -1;
}

QStringList InverterNames(const TInverterGate *gate)
{
    QStringList names;
    for (int i = 0; gate && i < gate->Count(); ++i)
        names << gate->Name(i);
    return names;
}

} // namespace

const QStringList &TStepInverter::Commands()
{
    // Command is an index into this list and is switched on as a TCommand, so the order here must
    // match the enum.
    static const QStringList commands{"Hz",           "Reset",    "ResetAndRun", "WatchDogContinue",
                                      "WatchDogPause", "ResetAll", "Disable",     "Enable"};
    return commands;
}

std::unique_ptr<TStepBasic> TStepInverter::Create() const { return std::make_unique<TStepInverter>(); }

QString TStepInverter::GetParamText() const
{
    // An unreadable text or unresolved name is written back exactly as it was read.
    if (!readable_ || InverterNr < 0)
        return raw_;
    if (InverterNr == 0 && InverterName.isEmpty() && CommandText.isEmpty() && !Pop && GetValue() == 0)
        return QString(); // the empty step
    return InverterName + QLatin1Char(';') + CommandText + QLatin1Char(';') +
           (Pop ? kPop : FloatToIni(GetValue(), CmdDecimals));
}

void TStepInverter::SetParamText(const QString &text)
{
    // Every field is reset first, so a text that fails to read leaves nothing of the previous one.
    reported_.Reset();
    raw_ = text;
    readable_ = true;
    InverterNr = 0;
    InverterName.clear();
    CommandText.clear();
    Command = -1;
    CmdDecimals = 5;
    Pop = false;
    Value.store(0.0);
    if (text.isEmpty())
        return;
    // Missing fields read as empty through value(): "Line;Hz" gives value 0 and no Pop.
    const QStringList f = text.split(QLatin1Char(';'));
    InverterName = f.at(0);
    CommandText = f.value(1);
    const QString v = f.value(2).trimmed();
    QString problem;
    double value = 0.0;
    // A fourth field, as in "Line;Hz;30;x", makes the whole text unreadable.
    if (f.size() > 3) {
        problem = QStringLiteral("\"%1\" is not understood").arg(f.mid(3).join(QLatin1Char(';')));
    } else if (v == kPop) {
        Pop = true;
    } else if (!v.isEmpty()) {
        bool ok = false;
        value = IniToFloat(v, 0.0, &ok);
        if (!ok || !std::isfinite(value))
            problem = QStringLiteral("the value \"%1\" is no number").arg(v);
    }
    Value.store(std::isfinite(value) ? value : 0.0);
    if (!problem.isEmpty()) {
        readable_ = false;
        // The line is shown counted from 1.
        Report(QStringLiteral("Inverter: %1 (line %2 \"%3\"): kept as written, the step does nothing")
                   .arg(problem).arg(Line + 1).arg(text));
        return;
    }
    Resolve(true);
}

bool TStepInverter::Resolve(bool messages)
{
    // These defaults stay when the lookup fails: no command and 5 decimals.
    CmdDecimals = 5;
    Command = -1;
    InverterNr = IndexOfInverter(InverterGate().get(), InverterName);
    if (InverterNr < 0) {
        if (messages)
            Say(QStringLiteral("Illegal parameter group ") + InverterName);
        return false;
    }
    Command = int(Commands().indexOf(CommandText));
    if (Command < 0) {
        // An empty command fails without a message.
        if (messages && !CommandText.isEmpty())
            Say(QStringLiteral("Illegal command: ") + CommandText);
        return false;
    }
    CmdDecimals = 1;
    return true;
}

bool TStepInverter::Ask()
{
    const std::shared_ptr<TInverterGate> gate = InverterGate();
    TInverterAnswer a;
    a.inverter = InverterName;
    a.command = CommandText;
    a.value = GetValue();
    a.pop = Pop;
    const auto check = [&gate](const TInverterAnswer &x) {
        if (IndexOfInverter(gate.get(), x.inverter) < 0)
            return QStringLiteral("Illegal parameter group ") + x.inverter;
        if (!Commands().contains(x.command))
            return QStringLiteral("Illegal command: ") + x.command;
        return QString();
    };
    if (!AskInverter(CommandName(), InverterNames(gate.get()), Commands(), check, a))
        return false;
    InverterName = a.inverter;
    CommandText = a.command;
    Pop = a.pop;
    readable_ = true;
    reported_.Reset();
    raw_.clear();
    // The dialog's check already vetted the answer, so nothing is said here.
    Resolve(false);
    SetValue(a.value);
    return true;
}

void TStepInverter::Report(const QString &text)
{
    reported_.Say(*this, text);
}

int TStepInverter::Execute(TStepContext &c)
{
    const std::shared_ptr<TInverterGate> gate = InverterGate();
    c.Cond = false;
    // The gate is fetched anew each run; an index beyond its list or a name that moved to another
    // index means nothing is sent, never a command to another inverter.
    if (!readable_ || InverterNr < 0 || Command < 0 || !gate || InverterNr >= gate->Count() ||
        gate->Name(InverterNr) != InverterName) {
        Report(QStringLiteral("Inverter (line %1): \"%2\" names no inverter command: nothing done")
                   .arg(Line + 1).arg(GetParamText()));
        return NextLine();
    }
    const double v = c.Value;
    // A value that is no number, for example a popped one, is refused before any command.
    if (!std::isfinite(v)) {
        Report(QStringLiteral("Inverter (line %1): the value is no number: nothing done").arg(Line + 1));
        return NextLine();
    }
    // The cancel flag goes to the gate's calls so they can end with the program.
    const std::atomic_bool *cancel = c.Program ? c.Program->CancelFlag() : nullptr;
    const int i = InverterNr;
    // Halves go to even: 2.5 gives inverter 2, 3.5 gives 4; the clamp keeps the int conversion in
    // range.
    const int n = Number(v);
    bool ok = false;
    switch (Command) {
    case Hz:
        // While held only a stop passes.
        ok = (v == 0 || !gate->Held()) && gate->SetFrequency(i, v, cancel);
        break;
    case Reset:
        ok = gate->ResetDrive(i);
        if (v == 0)
            ok = gate->SetFrequency(i, 0, cancel) && ok;
        break;
    case ResetAndRun:
        // Short-circuit order: a failed reset sends no frequency.
        ok = gate->ResetDrive(i) && (v == 0 || !gate->Held()) && gate->SetFrequency(i, v, cancel);
        break;
    case WatchDogContinue:
        gate->ContinueWatchdogs(n);
        // A single watchdog always counts as done; continuing all also resets all inverters and
        // takes that result.
        ok = n >= 0 || gate->ResetAll(cancel);
        break;
    case WatchDogPause:
        gate->PauseWatchdogs(n);
        ok = true;
        break;
    case ResetAll:
        ok = !gate->Held() && gate->ResetAll(cancel);
        break;
    case Disable:
        ok = gate->EnableInverters(n < 0 ? -1 : n, false, cancel);
        break;
    case Enable:
        ok = gate->EnableInverters(n < 0 ? -1 : n, true, cancel);
        // The call comes before `&& ok`, so every targeted drive is reset even after an earlier
        // failure: n = 2 resets only inverter 2, any negative n resets all.
        for (int k = 0; k < gate->Count(); ++k)
            if (n < 0 || n == k)
                ok = gate->ResetDrive(k) && ok;
        break;
    default:
        break;
    }
    c.Cond = ok;
    // A success re-arms the report, so the next failure is said again.
    if (ok)
        reported_.Reset();
    return NextLine();
}
