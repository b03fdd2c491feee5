#include "logic/stepio.h"

#include <algorithm>
#include <chrono>

#include "io/iobitdef.h"
#include "io/iodriver.h"
#include "logic/allsteps.h"
#include "logic/iobitnames.h"
#include "logic/stepdialogs.h"
#include "logic/stepprogram.h"

namespace {

// A driver wait that keeps failing at once is tried again after 1, 2, 4 ... ms, at most the
// program's interval; a wait that lasted this long starts the count afresh.
constexpr auto kLongWait = std::chrono::milliseconds(100);
constexpr int kMaxBackOffShift = 10;

} // namespace

// --- TStepIOCond

std::unique_ptr<TStepBasic> TStepIOCond::Create() const { return std::make_unique<TStepIOCond>(); }

QString TStepIOCond::GetParamText() const
{
    if (HasBit() && HasIoBitNames()) {
        const QStringList lines = IoBitDefinitionLines();
        if (BitNr < lines.size())
            return lines.at(BitNr);
    }
    return text_;
}

void TStepIOCond::SetParamText(const QString &text)
{
    text_ = text;
    reported_.Reset();
    int nr = -1;
    if (HasIoBitNames()) {
        nr = IoBitIndexOf(text);
        if (nr < 0 && Steps) // a line read from a file: the site named a bit that is not there
            Report(QStringLiteral("%1: no I/O bit \"%2\" (line %3): the step switches nothing and is false")
                       .arg(CommandName(), text).arg(Line + 1));
    } else if (!LeadingBitNumber(text, &nr) || nr < 0) {
        nr = -1;
    }
    BitNr = nr;
}

bool TStepIOCond::Ask()
{
    const QStringList lines = IoBitDefinitionLines();
    int index = HasBit() ? BitNr : -1;
    if (!AskIoBit(CommandName(), lines, &index) || index < 0 || index >= lines.size())
        return false;
    BitNr = index;
    text_ = lines.at(index);
    reported_.Reset();
    return true;
}

void TStepIOCond::Report(const QString &text)
{
    reported_.Say(*this, text);
}



bool TStepIOCond::NoBit()
{
    Report(QStringLiteral("%1: no I/O bit \"%2\" (line %3): nothing switched, condition false")
               .arg(CommandName(), text_).arg(Line + 1));
    return false;
}

bool TStepIOCond::BitIs(bool on)
{
    if (!HasBit())
        return NoBit();
    return (IoDriver().GetBit(BitNr) != 0) == on;
}

bool TStepIOCond::WaitFor(TStepContext &c, bool on)
{
    if (!HasBit())
        return NoBit();
    TStepProgram *program = c.Program;
    const TIoEventHandle event = program ? program->EventHandle() : 0;
    if (!event) // not on a program's thread: nothing could end a wait
        return BitIs(on);
    const TIoDriver &driver = IoDriver();
    if ((driver.GetBit(BitNr) != 0) == on)
        return true; // there already: no wait
    int failures = 0;
    bool failureSaid = false;
    for (;;) {
        // The event was reset before this step: a pause or request that came first is seen here.
        if (program->CutShort())
            return false;
        const auto from = std::chrono::steady_clock::now();
        program->SetWaitingOutside(true);
        const int32_t result = on ? driver.WaitBitConditionOn(BitNr, kIoWaitForever, event)
                                  : driver.WaitBitConditionOff(BitNr, kIoWaitForever, event);
        program->SetWaitingOutside(false);
        program->NoteBlocked();
        if (result == iwReached)
            return true;
        if (result == iwExtraEvent || program->EventSet() || program->CutShort())
            return false;
        // The driver's stop event or a failure: the program did not ask to go on, so wait again.
        if (result != iwStopped && !failureSaid) {
            failureSaid = true;
            Say(QStringLiteral("%1: the I/O driver's wait for bit %2 failed (%3); waiting again")
                     .arg(CommandName()).arg(BitNr).arg(result));
        }
        if (std::chrono::steady_clock::now() - from >= kLongWait)
            failures = 0;
        if (failures++ == 0)
            continue; // once at once: a stop event releases a wait only once
        const double ms = std::min(double(1 << std::min(failures - 2, kMaxBackOffShift)),
                                   std::max(1.0, program->Interval()));
        if (!program->WaitMs(ms))
            return false; // the event, a pause or a request ended the pause
    }
}

// --- Outputs and simulation

std::unique_ptr<TStepBasic> TStepCondAInpOn::Create() const { return std::make_unique<TStepCondAInpOn>(); }
std::unique_ptr<TStepBasic> TStepCondAInpOff::Create() const { return std::make_unique<TStepCondAInpOff>(); }
std::unique_ptr<TStepBasic> TStepDoAOutOn::Create() const { return std::make_unique<TStepDoAOutOn>(); }
std::unique_ptr<TStepBasic> TStepDoAOutOff::Create() const { return std::make_unique<TStepDoAOutOff>(); }
std::unique_ptr<TStepBasic> TStepIOSimuOn::Create() const { return std::make_unique<TStepIOSimuOn>(); }
std::unique_ptr<TStepBasic> TStepIOSimuOff::Create() const { return std::make_unique<TStepIOSimuOff>(); }

int TStepDoAOutOn::Execute(TStepContext &)
{
    if (HasBit())
        Apply();
    else
        NoBit();
    return NextLine();
}

void TStepDoAOutOn::Apply() { IoDriver().SetBit(BitNr, kIoTrue); }
void TStepDoAOutOff::Apply() { IoDriver().SetBit(BitNr, kIoFalse); }
void TStepIOSimuOn::Apply() { IoDriver().SetBitSimulated(BitNr, kIoTrue); }
void TStepIOSimuOff::Apply() { IoDriver().SetBitSimulated(BitNr, kIoFalse); }
