// TManualControl: the operator's hand control of the line on the main window's tabs "Manual"
// and "Loading": the jogs of the line motor (Jog, the two jog speeds and their limits, the
// buttons "Forward", "Forw..." and "Back"), loading (threading a new strip, phases 1 and 2,
// supervised by the main timer) and run-in. It commands the main inverter through the cycle's
// machine port and reaches the rest of the window through the hooks of TManualHooks, so it
// runs and is tested without a window. GUI thread.
//
// Sound rules kept here: a change of a jog speed re-commands only a hand jog in progress (never
// a stopped motor or a positioning run); every stop of the line clears the remembered direction;
// each jog button first stops a positioning run; phase 2 of loading stops, logged, when the
// reading does not move within the "No move" time; a jog whose button release never comes is
// stopped by the main timer.
#pragma once

#include <QString>
#include <functional>

#include "production/qstatus.h"

class TCycleMachine;
class TCyclePositioning;

struct TManualHooks
{
    // Whether the line may run (the cycle's CanRun; `report` shows why not).
    std::function<bool(bool report)> CanRun;
    // Stops the whole line (the cycle's StopLine; with "StopRun" when asked).
    std::function<void(bool withEvent)> StopLine;
    // A forward jog starts the carry; the frequency passed through its line-speed limit.
    std::function<double(double hz)> CarryLimit;
    std::function<void()> ResetInverterView;
    // A new strip: "Rear Done" unchecked, the encoder bookkeeping reset.
    std::function<void()> NewStrip;
    // The negated start offset of the line parameters (the front's reading when loaded).
    std::function<double()> StartReading;
    // Phase 2: the cutter encoder and the simulator's strip put at this reading, a front
    // correction made.
    std::function<void(double reading)> PlaceStrip;
    std::function<void()> ChangeMaterialOrCoil;
    // The run page back to normal run.
    std::function<void()> NormalRunPage;
    // Run-in: inverter logic allowed or not, then the cycle's next sheet.
    std::function<bool()> InverterLogicInRunIn;
    std::function<void()> StartNextSheet;
    // A button of the window put up or down ("ButtonLoading", "ButtonRunIn", "ButtonEteen1", ...).
    std::function<void(const QString &name, bool down)> SetButton;
    // Whether a mouse button (a finger) is still down on the window.
    std::function<bool()> PointerHeld;
    std::function<void(const QString &line)> Log;
    // Milliseconds of a steady clock.
    std::function<qint64()> Clock;
};

struct TManualSettings
{
    double ToleP = 5.0;        // the line positioning's "+ tolerance"
    double NoMoveSeconds = 5.0; // the line positioning's "No move" time
    double StopDistance = 20.0; // "Stop Distance" of the line parameters
    bool StopAfter0 = true;     // "Stop after 0"
};

class TManualControl
{
public:
    enum TSpeed { spFirst, spSecond, spLoading };
    enum TJog { jogNone, jogForward2, jogForward1, jogBack };

    TManualControl(TCycleMachine *machine, TCyclePositioning *positioning, TqStatus *status, TManualHooks hooks);

    // Jogs the main inverter at speed × direction (direction -1, 0 or 1). While STOP is pressed
    // the positioning stops and the inverter gets 0; a forward jog starts the carry.
    void Jog(double speed, int direction);
    int Direction() const { return direction_; }
    TJog HandJog() const { return jog_; }

    // The jog speeds: clamped into their limits; a hand jog in progress at that speed follows.
    double Speed(TSpeed s) const { return speed_[s]; }
    double Min(TSpeed s) const { return min_[s]; }
    double Max(TSpeed s) const { return max_[s]; }
    void SetSpeed(TSpeed s, double hz);
    // The limits from the main inverter's minimum and maximum frequency (second speed: the
    // range; loading: at most 50). A maximum of 0 or less is not a range: the limits stay.
    bool SetInverterRange(double minHz, double maxHz);

    // The jog buttons (mouse down / up; a click follows the up).
    void Forward2Down();
    void Forward1Down();
    void BackDown();
    void JogUp();
    void Forward1Click() { LatchClick(jogForward1); }
    void BackClick() { LatchClick(jogBack); }

    // Loading and run-in.
    void LoadDown();
    void LoadUp();
    void LoadClick();
    void RunInDown();
    void RunInUp();
    bool LoadHeld() const { return held_; }
    bool LoadDownNow() const { return loadDown_; }
    // The positioning found that the strip does not move while loading or running in; with
    // `ask`, false when the operator is asked instead (the caller asks).
    void NoMoveWhileLoading(bool ask);
    void StartPhase2();

    // The main inverter got 0 Hz (any stop of the line): the direction is gone. The holds of
    // loading and run-in end with the line's stop (at the next tick when stopped elsewhere).
    void LineStopped();
    // The main timer: loading and run-in supervision, lost button releases.
    void Tick(const TManualSettings &s);

private:
    void Stop(bool withEvent);
    void ReleaseHolds();
    void LatchClick(TJog which);
    void JogButtonDown(TJog which);
    double Now() const;
    void Log(const QString &line) const;
    void Button(const char *name, bool down) const;

    TCycleMachine *machine_;
    TCyclePositioning *positioning_;
    TqStatus *status_;
    TManualHooks h_;
    double speed_[3] = {10.0, 50.0, 20.0};
    double min_[3] = {0.0, 0.0, 0.0};
    double max_[3] = {40.0, 150.0, 50.0};
    int direction_ = 0;
    TJog jog_ = jogNone;
    bool latched_[4] = {};
    bool held_ = false;     // "Load sheet" or "Run in" held
    bool loadDown_ = false; // "Load sheet" is down
    bool runInDown_ = false;
    double startReading_ = 0;
    double startTime_ = 0;
    double lastMoveReading_ = 0; // phase 2: where and when the reading last moved
    double lastMoveTime_ = 0;
};
