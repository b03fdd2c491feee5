// Timed conveyor positioning: the stack conveyors have no length encoder, so they are moved by
// runs of computed duration against the position estimate (TConvEstimate), their commands
// queued to the command thread (TConvThread).
//
// TTimePark is the core the conveyor positioning window owns: conveyor groups and their
// commands (each conveyor gets conveyor-1 Hz x its percentage), the highest group speed, moves
// after dropped sheets, following the line speed and the calibration drive that sets "M".
// cTimeParkThread is one run toward "Goal": timed moves, fast far off and slow near, until the
// estimate lies within the tolerances; it answers the caller's window with the message number
// (1036 centre of gravity, 1039 after sheets) and the result, and 1038 past "Max back".
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "positioning/parkio.h"

class TCommError;
class TConvEstimate;
class TConvThread;

// The conveyor log type ("od", "Conv debug").
TCommError *ConvErrorType();

// The conveyors a group selects (index 0 is conveyor 1).
using TConvGroup = std::array<bool, 4>;

struct TTimeParkSettings
{
    double toleP = 20, toleM = 20, maxBack = 2000, slowSpeed = 2, topSpeed = 20, backSpeed = 20,
           slowRun = 5;
    // After sheets: "1st move", "nth move", "n".
    double moveAfter1st = 0, moveAfterNth = 0, n = 0;
    // Following the line: "% forw.speed", "% back speed", "Follow after".
    double prosForw = 0, prosBack = 0, followAfter = -30;
    double testTime = 10;
    // Moves of one run before it gives up (tolerances of 0 are never met).
    int maxMoves = 20;
    // How long a move waits for its stop to reach the estimate and the ramp to end, s.
    double stopWait = 5;
};

class TTimePark;

class cTimeParkThread
{
public:
    cTimeParkThread(TTimePark &park, const TConvGroup &group, int msg);
    ~cTimeParkThread(); // ends the loop and joins

    // The run on the caller's thread (virtual time); the result.
    bool Run();
    // On a thread of its own; `done(result)` runs on that thread at the end.
    void Start(std::function<void(bool)> done);
    void Join();
    void Terminate() { terminated_.store(true); }
    int Moves() const { return moves_; }

private:
    bool Loop();
    bool TimedMove(double pos);
    bool Aborted() const;

    TTimePark &park_;
    TConvGroup group_;
    int msg_;
    double goalAtStart_ = 0, startTime_ = 0;
    int moves_ = 0;
    std::atomic_bool terminated_{false};
    std::thread thread_;
};

class TTimePark
{
public:
    static constexpr int kMsgCoG = 1036, kMsgMaxBack = 1038, kMsgAfterSheets = 1039;

    // threaded: runs on their own thread (the program); else on the caller's (virtual time).
    TTimePark(TParkClock &clock, TParkHost &host, TConvEstimate &estimate, TConvThread &commands,
              bool threaded);
    ~TTimePark();

    // Conveyor n (1..4): whether it has an inverter, and that inverter's highest frequency.
    void SetInverter(int conveyor, bool present, double maxHz);
    // Read by runs while they last: set them at rest.
    TTimeParkSettings &Settings() { return s_; }
    TConvEstimate &Estimate() { return est_; }
    TParkClock &Clock() { return clock_; }
    TParkHost &Host() { return host_; }

    void SetGoal(double goal) { goal_.store(goal); }
    double Goal() const { return goal_.load(); }

    // Queues f (conveyor-1 Hz) for every selected conveyor that has an inverter; a conveyor at
    // 0 % gets 0 Hz.
    void DriveGroup(const TConvGroup &group, bool resetFirst, double f);
    void StopGroup(const TConvGroup &group) { DriveGroup(group, false, 0); }
    // The highest conveyor-1 frequency every selected conveyor can follow (200 when none
    // counts; conveyors at 0 % do not count).
    double MaxGroupSpeed(const TConvGroup &group) const;

    // Starts a run of the group toward "Goal" answering with `msg` (from one thread at a time:
    // the window's, or a run's own answer); false when refused (one
    // runs, no conveyor selected, "M" or the linked conveyor's percentage unusable).
    bool StartGroup(const TConvGroup &group, int msg);
    // The stack holds `count` sheets, the conveyors last moved at `lastCount`: starts a move
    // of the group when one is due (answer 1039).
    bool MoveAfterSheets(const TConvGroup &group, int count, int lastCount);
    // The run notices it, stops the conveyors itself and answers with result 0.
    void Stop() { running_.store(false); }
    void Cancel() { cancelled_.store(true); Stop(); }
    bool Running() const { return running_.load(); }
    bool Cancelled() const { return cancelled_.load(); }
    // The last run's result and duration.
    bool Result() const { return result_.load(); }
    double TotalTime() const { return totalTime_.load(); }
    // Waits for a run on its own thread to end (tests, shutdown).
    void Join();

    // The line inverter's new frequency (any thread): the follow group takes its share.
    // `lineEncoder` is the line encoder's reading (nothing below "Follow after").
    void FollowLineSpeed(double f, double lineEncoder);
    // A box of the follow group was clicked: following is armed and takes the line speed.
    void FollowClicked(const TConvGroup &group, double lineEncoder);

    // Calibration: the test group runs at "Top speed" from now; TestDone stops it and returns
    // the test time; TestDistance(d) sets "M" from the measured travel (nothing when one of
    // them is 0). CancelTest stops it without a measurement.
    void StartTest(const TConvGroup &group);
    double TestDone();
    void TestDistance(double distance);
    void CancelTest();
    bool Testing() const { return testing_; }

    void Log(const QString &line);

private:
    friend class cTimeParkThread;
    void RunDone(bool ok, int msg);

    TParkClock &clock_;
    TParkHost &host_;
    TConvEstimate &est_;
    TConvThread &commands_;
    bool threaded_;
    TTimeParkSettings s_;
    std::array<bool, 4> present_{true, false, false, false};
    std::array<double, 4> maxHz_{60, 60, 60, 60};
    std::atomic<double> goal_{0};
    std::atomic_bool running_{false}, cancelled_{false}, result_{false};
    std::atomic<double> totalTime_{0};
    std::unique_ptr<cTimeParkThread> run_;

    std::mutex followMutex_;
    TConvGroup follow_{false, false, false, false};
    bool followArmed_ = false;
    double lastFollowed_ = -10000;
    bool followed_ = false; // lastFollowed_ is a frequency the line had

    TConvGroup testGroup_{};
    bool testing_ = false;
    double testStart_ = 0;
};
