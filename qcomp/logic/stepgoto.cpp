/*
 * Resolves jump targets and runs the flow steps. Jump is the shared path: a target starting with a
 * number is a line offset from this step; otherwise a line id of the step list; otherwise one of
 * the program words acting on the running program or on the one named after " in ". Repeat, Pause,
 * Run and Start reuse Jump with their own command word as target; the conditional gotos and Call
 * wrap Goto's Execute. Every Execute returns the index of the line the running program goes to
 * next.
 */
#include "logic/stepgoto.h"

#include <algorithm>
#include <cmath>

#include "logic/allsteps.h"
#include "logic/stepprogram.h"

namespace {

// TargetNumber returns this when the target has no number; a target that reads as exactly 12345 is
// therefore looked up as a label instead of jumping 12345 lines.
constexpr double kNoNumber = 12345; // the lenient reader's "no number": a label named so is looked up

// The blanks around "in" keep a label such as "Begin" from splitting; GetParamText adds one more
// blank on each side, which SetParamText trims away.
const QString kIn = QStringLiteral(" in ");

bool IsWord(const QString &target, const char *word)
{
    return target.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsAnyWord(const QString &target)
{
    return IsWord(target, "Pause") || IsWord(target, "Repeat") || IsWord(target, "Run") || IsWord(target, "Start");
}

} // namespace

// --- Goto

std::unique_ptr<TStepBasic> TStepGoto::Create() const { return std::make_unique<TStepGoto>(); }

QString TStepGoto::CommandName() const { return QStringLiteral("Goto"); }

QString TStepGoto::Explanation() const { return QStringLiteral("Command to jump"); }

QString TStepGoto::GetParamText() const
{
    if (InProgram.isEmpty())
        return Target;
    return Target + QLatin1Char(' ') + kIn + QLatin1Char(' ') + InProgram;
}

void TStepGoto::SetParamText(const QString &text)
{
    // The first " in " splits, so a target cannot itself contain " in ".
    const int at = text.indexOf(kIn);
    if (at >= 0) {
        Target = text.left(at).trimmed();
        InProgram = text.mid(at + kIn.size()).trimmed();
    } else {
        Target = text;
        InProgram.clear();
    }
}

double TStepGoto::TargetNumber(const QString &target, double def)
{
    // Thousand separators and blanks go; then a number at the start of the text counts, even
    // with letters after it ("3rd" is 3). Only digits make a number: "Info" is no infinity.
    QString t;
    // Commas, no-break spaces and all whitespace are removed first: "1,000 lines" becomes
    // "1000lines" and reads as 1000.
    for (QChar c : target)
        if (c != QLatin1Char(',') && c != QChar(0x00A0) && !c.isSpace())
            t += c;
    int i = 0;
    const int n = int(t.size());
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    // A sign or dot with no digits ("-", "+.") or a word gives `def`.
    if (digits == 0)
        return def;
    bool ok = false;
    const double v = t.left(i).toDouble(&ok);
    // Only the scanned prefix is converted; a prefix too long for a finite double gives `def`.
    return ok && std::isfinite(v) ? v : def;
}

bool TStepGoto::Resolves(const QString &target) const
{
    return TargetNumber(target, kNoNumber) != kNoNumber || (Steps && Steps->IndexOfId(target) >= 0) || IsAnyWord(target);
}

int TStepGoto::Execute(TStepContext &c) { return Jump(c, Target, InProgram); }

int TStepGoto::Jump(TStepContext &c, const QString &target, const QString &inProgram)
{
    const int next = Line + 1;
    // An unplaced step has no list to look labels or programs up in, so it only moves on.
    if (!IsPlaced())
        return next;
    const double n = TargetNumber(target, kNoNumber);
    if (n != kNoNumber) {
        // A relative line; far beyond any list it only stays out of the list.
        const double lines = std::clamp(std::trunc(n), -1e9, 1e9);
        return int(std::clamp(double(Line) + lines, -2e9, 2e9));
    }
    TStepProgram *running = c.Program;
    // With a program name that yields no program, a label jump only moves on and the words do
    // nothing.
    TStepProgram *program = inProgram.isEmpty() ? running : Steps->ProgramNamed(inProgram);
    const int found = Steps->IndexOfId(target);
    // Labels are checked before the words, which is how a label named like a word hides it.
    if (found >= 0) {
        // Only within the running program is the jump taken directly; another program is
        // redirected from outside while this one goes on with its next line.
        if (program && program == running)
            return found;
        if (program)
            program->JumpFromOutside(found);
        return next;
    }
    if (!program)
        return next;
    if (IsWord(target, "Pause")) {
        program->Pause();
    } else if (IsWord(target, "Repeat")) {
        if (program == running)
            return -1; // back to the caller, or the program's start
        program->Restart();
    } else if (IsWord(target, "Run")) {
        program->Continue();
    } else if (IsWord(target, "Start")) {
        program->StartAndRun();
    }
    return next;
}

// A false flag moves to the next line whatever the target is.
int TStepIfGoto::GotoIf(TStepContext &c, bool flag) { return flag ? TStepGoto::Execute(c) : Line + 1; }

std::unique_ptr<TStepBasic> TStepIfTrueGoto::Create() const { return std::make_unique<TStepIfTrueGoto>(); }

QString TStepIfTrueGoto::CommandName() const { return QStringLiteral("IfTrueGoto"); }

QString TStepIfTrueGoto::Explanation() const { return QStringLiteral("Jump if previous condition true"); }

std::unique_ptr<TStepBasic> TStepIfFalseGoto::Create() const { return std::make_unique<TStepIfFalseGoto>(); }

QString TStepIfFalseGoto::CommandName() const { return QStringLiteral("IfFalseGoto"); }

QString TStepIfFalseGoto::Explanation() const { return QStringLiteral("Jump if previous condition false"); }

// --- Repeat and the other program words

std::unique_ptr<TStepBasic> TStepRepeat::Create() const { return std::make_unique<TStepRepeat>(); }

QString TStepRepeat::CommandName() const { return QStringLiteral("Repeat"); }

QString TStepRepeat::Explanation() const { return QStringLiteral("Repeat the program from start!"); }

void TStepRepeat::SetParamText(const QString &text)
{
    InProgram = text.trimmed();
    // Target mirrors the command word, so code reading Target sees the same word Execute jumps to.
    Target = CommandName();
}

// CommandName is virtual, so Pause, Run and Start inherit this and jump to their own word,
// reaching Pause, Continue or StartAndRun in Jump.
int TStepRepeat::Execute(TStepContext &c) { return Jump(c, CommandName(), InProgram); }

std::unique_ptr<TStepBasic> TStepPause::Create() const { return std::make_unique<TStepPause>(); }

QString TStepPause::CommandName() const { return QStringLiteral("Pause"); }

QString TStepPause::Explanation() const { return QStringLiteral("Stop the program!"); }

std::unique_ptr<TStepBasic> TStepRun::Create() const { return std::make_unique<TStepRun>(); }

QString TStepRun::CommandName() const { return QStringLiteral("Run"); }

QString TStepRun::Explanation() const { return QStringLiteral("Continue the program!"); }

std::unique_ptr<TStepBasic> TStepStart::Create() const { return std::make_unique<TStepStart>(); }

QString TStepStart::CommandName() const { return QStringLiteral("Start"); }

QString TStepStart::Explanation() const { return QStringLiteral("Start and run the program!"); }

// --- Wait

std::unique_ptr<TStepBasic> TStepWait::Create() const { return std::make_unique<TStepWait>(); }

QString TStepWait::CommandName() const { return QStringLiteral("Wait"); }

QString TStepWait::Explanation() const { return QStringLiteral("Waits choosen amount of seconds!"); }

int TStepWait::Execute(TStepContext &c)
{
    // Seconds become whole milliseconds: 0.0005 s gives 0 ms, and zero or negative times set Cond
    // true without waiting.
    const double ms = std::trunc(c.Value * 1000.0);
    c.Cond = ms <= 0 || !c.Program ? true : c.Program->WaitMs(ms);
    return Line + 1;
}

// --- Call

std::unique_ptr<TStepBasic> TStepCall::Create() const { return std::make_unique<TStepCall>(); }

QString TStepCall::CommandName() const { return QStringLiteral("Call"); }

QString TStepCall::Explanation() const { return QStringLiteral("Subroutine to go"); }

int TStepCall::Execute(TStepContext &c)
{
    if (!IsPlaced())
        return Line + 1;
    // The program is chosen as in Jump, so the return line goes onto the stack of the program the
    // jump acts on.
    TStepProgram *program = InProgram.isEmpty() ? c.Program : Steps->ProgramNamed(InProgram);
    // A call that leads nowhere only moves on; its return line would stay on the stack for
    // good, one more with each pass.
    if (program && Resolves(Target))
        program->PushReturn(Line + 1);
    // The qualified call runs Goto's Execute, which jumps to Target in InProgram.
    return TStepGoto::Execute(c);
}
