/*
 * Hand control of the line motor: jogs, two-phase loading and run-in, driven by the window's
 * button down, up and click calls and supervised by Tick from the main timer. Every inverter
 * command goes through Jog, which first checks the STOP block. Each hook in h_ is optional and is
 * skipped when empty. The calls share jog_, direction_, latched_, held_, loadDown_ and runInDown_
 * with the main state in status_, which moves from runLoading1 or runRunIn to runLoading2 and back
 * to runStop. Stop clears direction, hand jog and holds together.
 */
#include "manualcontrol.h"

#include <algorithm>
#include <cmath>

#include "production/cycleports.h"

namespace {

// These tables are indexed by TJog; entry 0 belongs to jogNone, which no caller ever passes.
const char *const kJogButton[] = {"", "ButtonEteen", "ButtonEteen1", "ButtonTaakse"};
const char *const kJogText[] = {"", "Manual forward 2", "Manual forward 1", "Manual back"};
const char *const kJogStopText[] = {"", "Manual forward 2 stop", "Manual forward 1 stop", "Manual back stop"};

// The strip has moved in loading once the reading is this far beyond its start (mm).
constexpr double kLoadingMoved = 20.0;
// Phase 2: a reading that changes less than this (mm) has not moved.
constexpr double kStandStill = 1.0;

} // namespace

TManualControl::TManualControl(TCycleMachine *machine, TCyclePositioning *positioning, TqStatus *status,
                               TManualHooks hooks)
    : machine_(machine), positioning_(positioning), status_(status), h_(std::move(hooks))
{
}

// Seconds from the Clock hook. Without it Now is always 0, so the no-move times in Tick elapse
// only when NoMoveSeconds is 0 or less.
double TManualControl::Now() const { return h_.Clock ? h_.Clock() / 1000.0 : 0.0; }

void TManualControl::Log(const QString &line) const
{
    if (h_.Log)
        h_.Log(line);
}

void TManualControl::Button(const char *name, bool down) const
{
    if (h_.SetButton)
        h_.SetButton(QString::fromLatin1(name), down);
}

void TManualControl::Jog(double speed, int direction)
{
    // While STOP is pressed the request becomes a full stop of motion; the refusal is logged only
    // when a nonzero frequency was asked.
    if (machine_->StopBlockPressed()) {
        if (positioning_->Running())
            positioning_->Stop();
        direction_ = 0;
        jog_ = jogNone;
        machine_->SetJog(0);
        if (speed * direction != 0)
            Log(QStringLiteral("Jog refused: STOP is pressed"));
        return;
    }
    // The direction is kept even when the inverter refuses, so SetSpeed can re-command it later.
    direction_ = direction;
    double hz = speed * direction;
    // Only forward jogs pass the carry's limit; a back jog of 10 Hz becomes -10 Hz unchanged.
    if (hz > 0 && h_.CarryLimit)
        hz = h_.CarryLimit(hz);
    if (!machine_->SetJog(hz))
        Log(QStringLiteral("Jog refused by the main inverter: ") + QString::number(hz, 'f', 1) + QStringLiteral(" Hz"));
}

void TManualControl::SetSpeed(TSpeed s, double hz)
{
    // A NaN or infinite request leaves the stored speed as it was.
    if (!std::isfinite(hz))
        return;
    // For example, 200 Hz for the second speed with the default maximum 150 is stored as 150.
    speed_[s] = std::clamp(hz, min_[s], max_[s]);
    if (direction_ == 0)
        return;
    // A jog is re-commanded only when it runs at the changed speed. Forward 1 and Back use the
    // first speed and Forward 2 the second. The loading speed counts only while Load is down in a
    // loading phase, so a stopped motor, a run-in and a positioning run are left alone.
    const bool inProgress =
        (s == spFirst && (jog_ == jogForward1 || jog_ == jogBack)) || (s == spSecond && jog_ == jogForward2) ||
        (s == spLoading && loadDown_ &&
         (status_->Main() == TqStatus::runLoading1 || status_->Main() == TqStatus::runLoading2));
    if (inProgress)
        Jog(speed_[s], direction_);
}

bool TManualControl::SetInverterRange(double minHz, double maxHz)
{
    // The negated comparisons also reject NaN; a report of 0 to 0 Hz keeps the old limits.
    if (!(maxHz > 0) || !(minHz >= 0) || minHz > maxHz) {
        Log(QStringLiteral("Jog limits kept: the main inverter reports %1 to %2 Hz")
                .arg(QString::number(minHz, 'f', 1), QString::number(maxHz, 'f', 1)));
        return false;
    }
    min_[spSecond] = minHz;
    max_[spSecond] = maxHz;
    // An inverter range of 10 to 150 Hz gives loading limits of 10 to 50 Hz.
    min_[spLoading] = std::min(minHz, 50.0);
    max_[spLoading] = std::min(maxHz, 50.0);
    // Re-clamps the current speeds into the new limits, re-commanding a jog in progress.
    SetSpeed(spSecond, speed_[spSecond]);
    SetSpeed(spLoading, speed_[spLoading]);
    return true;
}

void TManualControl::Stop(bool withEvent)
{
    // Without the StopLine hook only the main inverter is zeroed. The state below is cleared in
    // both cases.
    if (h_.StopLine)
        h_.StopLine(withEvent);
    else
        machine_->SetJog(0);
    LineStopped();
    ReleaseHolds();
}

void TManualControl::LineStopped()
{
    direction_ = 0;
    jog_ = jogNone;
}

void TManualControl::ReleaseHolds()
{
    // The two buttons are put up only when something was held, so idle stops send no button
    // changes.
    if (held_ || loadDown_ || runInDown_) {
        held_ = loadDown_ = runInDown_ = false;
        Button("ButtonLoading", false);
        Button("ButtonRunIn", false);
    }
}

void TManualControl::Forward2Down()
{
    Log(QString::fromLatin1(kJogText[jogForward2]));
    Stop(false); // a positioning run or another jog ends first
    // A refusal leaves the line stopped with no hand jog recorded.
    if (h_.CanRun && !h_.CanRun(true))
        return;
    if (h_.ResetInverterView)
        h_.ResetInverterView();
    jog_ = jogForward2;
    Jog(speed_[spSecond], 1);
}

void TManualControl::Forward1Down() { JogButtonDown(jogForward1); }
void TManualControl::BackDown() { JogButtonDown(jogBack); }

void TManualControl::JogButtonDown(TJog which)
{
    Stop(false);
    // The latch is set on the first down and cleared by the click that follows the release. A down
    // that finds it still set means that click was lost.
    if (latched_[which]) {
        // Pressed while still down (its release was lost): it stays stopped.
        latched_[which] = false;
        Log(QString::fromLatin1(kJogStopText[which]));
        Button(kJogButton[which], false);
        return;
    }
    latched_[which] = true;
    Log(QString::fromLatin1(kJogText[which]));
    // On refusal the latch stays set; the click after release clears it.
    if (h_.CanRun && !h_.CanRun(true))
        return;
    jog_ = which;
    Jog(speed_[spFirst], which == jogBack ? -1 : 1);
}

void TManualControl::JogUp() { Stop(true); }

void TManualControl::LatchClick(TJog which)
{
    if (!latched_[which])
        return;
    latched_[which] = false;
    Log(QString::fromLatin1(kJogStopText[which]));
    Button(kJogButton[which], false);
}

void TManualControl::LoadDown()
{
    // Repeated downs while loading are ignored.
    if (loadDown_)
        return;
    if (h_.CanRun && !h_.CanRun(true)) {
        Log(QStringLiteral("Loading refused: the line may not run"));
        Button("ButtonLoading", false);
        return;
    }
    if (h_.ResetInverterView)
        h_.ResetInverterView();
    loadDown_ = true;
    // The phase is set before the jog, because SetSpeed follows the loading speed only in a
    // loading phase.
    status_->SetMain(TqStatus::runLoading1);
    Jog(speed_[spLoading], 1);
    if (h_.NewStrip)
        h_.NewStrip();
    // Tick measures the strip's movement from this reading.
    startReading_ = h_.StartReading ? h_.StartReading() : machine_->Reading();
    startTime_ = Now();
    held_ = true;
    Log(QStringLiteral("Manual loading!"));
}

void TManualControl::LoadUp()
{
    held_ = false;
    if (h_.NormalRunPage)
        h_.NormalRunPage();
    const auto m = status_->Main();
    if (m == TqStatus::runLoading1 || m == TqStatus::runLoading2)
        return; // the main timer ends phase 1; phase 2 runs its distance
    loadDown_ = false;
    Button("ButtonLoading", false);
}

void TManualControl::LoadClick()
{
    // A click after loading has already ended or been refused stops the line.
    if (!loadDown_)
        Stop(true);
}

void TManualControl::RunInDown()
{
    // Run-in latches: RunInUp keeps held_ while runInDown_ is set, so only this second down or
    // Tick ends it.
    if (runInDown_) {
        // A click that leaves the button up stops the run-in.
        Stop(true);
        return;
    }
    if (h_.CanRun && !h_.CanRun(true)) {
        Log(QStringLiteral("Run in refused: the line may not run"));
        Button("ButtonRunIn", false);
        return;
    }
    // Without the hook, inverter logic is off during run-in.
    positioning_->SetRunInverterLogic(h_.InverterLogicInRunIn && h_.InverterLogicInRunIn());
    positioning_->Prepare();
    if (h_.NewStrip)
        h_.NewStrip();
    startReading_ = h_.StartReading ? h_.StartReading() : machine_->Reading();
    startTime_ = Now();
    held_ = runInDown_ = true;
    status_->SetMain(TqStatus::runRunIn);
    Log(QStringLiteral("Manual run in - start!"));
    if (h_.StartNextSheet)
        h_.StartNextSheet();
}

void TManualControl::RunInUp()
{
    if (!runInDown_)
        held_ = false;
}

void TManualControl::NoMoveWhileLoading(bool ask)
{
    const auto m = status_->Main();
    // Acts only in loading phase 1 or run-in. In both cases, without `ask`, the loading jog starts
    // and phase 2 follows.
    if (m != TqStatus::runLoading1 && m != TqStatus::runRunIn)
        return;
    if (h_.ResetInverterView)
        h_.ResetInverterView();
    if (ask) {
        Stop(false);
        return;
    }
    Jog(speed_[spLoading], 1);
    StartPhase2();
}

void TManualControl::StartPhase2()
{
    status_->SetMain(TqStatus::runLoading2);
    if (h_.NewStrip)
        h_.NewStrip();
    // Phase 2 measures its distance from a fresh start reading. The standstill watch starts from
    // the machine's actual reading.
    startReading_ = h_.StartReading ? h_.StartReading() : machine_->Reading();
    if (h_.PlaceStrip)
        h_.PlaceStrip(startReading_);
    lastMoveReading_ = machine_->Reading();
    lastMoveTime_ = Now();
    Log(QStringLiteral("Loading phase 2 from ") + QString::number(startReading_, 'f', 1));
}

void TManualControl::Tick(const TManualSettings &s)
{
    // A hand jog whose pointer is no longer down lost its release. Clearing the latch lets the
    // next down start normally.
    if (jog_ != jogNone && h_.PointerHeld && !h_.PointerHeld()) {
        Log(QStringLiteral("Jog stopped: the button's release did not come"));
        latched_[jog_] = false;
        Button(kJogButton[jog_], false);
        Stop(true);
        return;
    }
    // A lost release of Load drops the hold; phase 1 then stops below.
    if (loadDown_ && held_ && h_.PointerHeld && !h_.PointerHeld())
        held_ = false;
    const auto m = status_->Main();
    if (m == TqStatus::runStop) {
        // The line was stopped elsewhere.
        ReleaseHolds(); // the line was stopped elsewhere
        return;
    }
    const auto r = status_->Run();
    const double reading = machine_->Reading();
    // While the run waits (runWait, runProgWait), loading and run-in are not supervised.
    if ((m == TqStatus::runRunIn || m == TqStatus::runLoading1) && r != TqStatus::runWait &&
        r != TqStatus::runProgWait) {
        // A start of 100 and a reading of 125 give 25 mm, more than 20 mm, so the strip has moved.
        const bool moved = reading - startReading_ > kLoadingMoved;
        if (moved && reading > s.ToleP && s.StopAfter0) {
            Log(QStringLiteral("Loading stopped after 0: ") + QString::number(reading, 'f', 1));
            Stop(true);
            return;
        }
        if (!held_) {
            Stop(true);
            return;
        }
        // Phase 1 turns into phase 2 when the strip has not moved within the no-move time. Run-in
        // never does.
        if (!moved && m == TqStatus::runLoading1 && loadDown_ && Now() - startTime_ >= s.NoMoveSeconds)
            StartPhase2();
        return;
    }
    if (m != TqStatus::runLoading2)
        return;
    // A start of -300 with a stop distance of 20 ends loading once the reading reaches -280.
    if (reading - startReading_ >= s.StopDistance) {
        Log(QStringLiteral("Loading done at ") + QString::number(reading, 'f', 1));
        Stop(true);
        if (h_.ChangeMaterialOrCoil)
            h_.ChangeMaterialOrCoil();
        return;
    }
    // Any change above 1 mm restarts the standstill time. Smaller drift counts as standing still.
    if (std::abs(reading - lastMoveReading_) > kStandStill) {
        lastMoveReading_ = reading;
        lastMoveTime_ = Now();
    } else if (Now() - lastMoveTime_ >= s.NoMoveSeconds) {
        Log(QStringLiteral("Loading 2 stopped: the strip does not move at ") + QString::number(reading, 'f', 1));
        Stop(true);
    }
}
