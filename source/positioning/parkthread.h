// cParkThread: the real-time positioning loop of a line run. It drives the strip forward at
// the highest speed that still stops cleanly, steps the speed down, starts the final stop
// early by the learned advance, corrects with short slow moves backwards and forwards and
// learns the advance from each stop. Clock, encoder, inverter and host are injected; the loop
// runs on its own thread (Start/Join) or on the caller's (Run, used in virtual time).
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <thread>

#include "positioning/parkio.h"
#include "positioning/parkmath.h"

// The parameters of one run, copied from the window when the run starts.
struct TParkSettings
{
    double slowingDistance = 300, toleP = 2, toleM = 2, slowSpeed = 2, topSpeed = 20,
           backSpeed = 20, stopTime = 0.05, advance = 0, slowRun = 5, minRun = 5, maxBack = 20,
           dtNoMove = 5, topSpeed2 = 20, useTop2 = -100000;
    double moveSpeed = 2, noMoveDist = 5, alertWrongDir = 5, stopTime2 = 0.05, dt2NoMove = 10,
           aPros = 95, af = 0, m = 10, dt = 0.0005, pri = 3, sTime = 0.2, vLower = 5,
           speedN = 4, aAdjust = 1, noDAdj = 0.03, maxAdv = 150, dtp = 0.005, slowFactor = 0.3,
           compFactor = 1.2, tSpeed = 0, moveTry = 3, moveInc = 1, commDt = 0.035, prosHz = 100,
           tTop = 0.05, constAdv = 50, constAdvN = 5, vStep1 = 10, vCond1 = 2, vStep2 = 0,
           vCond2 = 2, changePrio = 1000, prosFromTheory = 100, firstExtraDt = 0;
    // The line is run by the logic programs "RunInverterLogic"/"RunInverterLogic2".
    bool inverterLogic = false;
    double inverterLogicWait = 10; // ms
    // The longest move the line allows: a goal farther ahead is refused (1037).
    double maxTravel = 200000;
    // Wait for the stop: movement within this band over a stop-time window counts as
    // standing (encoder dither), and the wait gives up after this many seconds.
    double stopDeadBand = 0.25;
    double stopWaitLimit = 5;
    // Rounds of the park loop before it gives up (an endless correction is a fault).
    int maxRounds = 40;
};

// The learned state that lives from run to run (owned by the window).
struct TParkLearning
{
    TAdvList table;
    TMovingAverage learned{5};
};

// What a run shows afterwards.
struct TParkDiagnostics
{
    double firstDelay = 0, a = 0, maxV = 0, slowT = 0, dtMin = 0, dtMax = 0, slowStart = 0,
           firstT = 0, nLoop = 0, commDx = 0, nSpeed = 0, nOut = 0, mValue = 0, vStop = 0,
           ad = 0, aa = 0, diff = 0, nrPark = 0, totalTime = 0, adv = 0, xStop = 0, pri = 0;
    int corrections = 0; // backward runs and steps
    bool filled = false;
};

// The texts of the log line with its column widths.
QString ParkLogLine(const TParkDiagnostics &d);

class cParkThread
{
public:
    cParkThread(TParkClock &clock, TParkEncoder &encoder, TParkInverter &inverter, TParkHost &host,
                TParkLearning &learning, const TParkSettings &settings, double goal,
                TParkSpeedRecords *records = nullptr);
    ~cParkThread(); // asks the loop to end and joins it

    // Runs the loop on the caller's thread; the result (true: within tolerance).
    bool Run();
    // Runs it on a thread of its own; `done` is called on that thread at the end.
    void Start(std::function<void(bool)> done = {});
    void Join();
    bool Finished() const { return finished_.load(); }

    // The goal may move during a run.
    void SetGoal(double goal) { goal_.store(goal); }
    double Goal() const { return goal_.load(); }
    // Stop: the loop ends at its next look, frequency 0, failure.
    void Terminate() { terminated_.store(true); }
    // A raise of the line frequency held back by the carry's speed limit (any thread): taken
    // while a forward run still holds its first speed (true; the run commands it itself, so
    // its plan follows), refused once it has begun to slow down or stop (false).
    bool Raise(double hz);
    bool Result() const { return result_.load(); }
    const TParkDiagnostics &Diagnostics() const { return diag_; }

private:
    enum class TKind { None = 0, Forward = 2, Backward = -2, StepFwd = 1, StepBack = -1 };
    struct TSupervision
    {
        double t0 = 0, p0 = 0;
        bool programChance = false; // "RunNoMove" had its chance
        double noMoveTime = 5;
    };

    bool ParkLoop();
    bool ForwardRun(double goal);
    bool BackwardRun(double goal);
    bool Step(double goal, int dir);
    bool InverterLogicRun(int round);
    bool WaitStop(double stopTime);
    bool Supervise(int dir, double pos);
    bool Command(double hz);
    bool Aborted();
    double Pos() { return encoder_.Position(); }
    void StartSupervision();

    TParkClock &clock_;
    TParkEncoder &encoder_;
    TParkInverter &inverter_;
    TParkHost &host_;
    TParkLearning &learn_;
    TParkSettings s_;
    TParkSpeedRecords defaultRecords_;
    TParkSpeedRecords *records_;
    std::atomic<double> goal_;
    std::atomic_bool terminated_{false};
    std::atomic_bool finished_{false};
    std::atomic_bool result_{false};
    std::atomic_bool raiseOpen_{false};
    std::atomic<double> pendingRaise_{0.0};
    std::thread thread_;

    TParkDiagnostics diag_;
    TSupervision sup_;
    double slowHz_ = 2, topHz_ = 20, minHz_ = 0, maxHz_ = 60;
    double commanded_ = 0;
    double startTime_ = 0;
    bool firstStop_ = true;
    bool wrongDirChance_ = false;
    double lastComm_ = 0;
    TKind lastKind_ = TKind::None;
    int kindCount_ = 0;
};
