// TCarryDrive: the carry drive without its window. The carry is a second drive that meets the
// sheet past the cutter and takes it away. This core limits the line speed while the strip
// front is near the cutter, computes where and how fast the carry must start, follows the
// line's frequency changes and starts the carry's logic programs with their parameters.
// The machine is reached through TCarryHooks; the window (TFormCarry) copies its fields into
// the settings and mirrors the three boxes.
//
// Threads: the cut notices, the length rule and the boxes are used on the owner's thread; the
// line-speed limit, the carry start and the frequency follower also run on positioning
// threads. The flags and frequencies are atomics; the speed-limit timer lives on the owner's
// thread and is switched there. The limit itself is a flag that every stop clears at once,
// so a tick that was already queued never raises a line that has stopped.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class QTimer;

struct TCarrySettings
{
    double prosLineSpeed = 90.0;   // "% from line speed"
    double cutCarry = 1000.0;      // "From cutter to carry"
    double meetingPos = 200.0;     // "Meeting pos" (negative: no meeting)
    double m = 60.0;               // "M": v = M Hz (mm/s)
    double accel = 100.0;          // "Accel Hz/s2"
    double maxHz = 100.0;          // "Max Hz"
    double minUseCarry = 1300.0;   // "Min.len to use carry"
    double prosLineBack = 110.0;   // "% from line back"
    double slowTime = 0.0;         // "Slow time"
    double fastBackHz = 50.0;      // "Fast back Hz"
    double slowBackHz = 10.0;      // "Slow back Hz"
    double slowLimit = 30.0;       // "Slow limit Hz"
    double slowingHz = 4.0;        // "Slowing hz" (0: from the line speed)
    double allwaysStartTime = 0.0; // "Allways start time"
    double reagTime = 0.0;         // "Start reag.time"
    double maxLineHz = 20.0;       // "Max. line hz" (<= 0: no limit)
    double maxHzUntil = 500.0;     // "Max hz until"
    int whenCarryRet = 2;          // "When ret carry": 0 never, 1 cut done, 2 cut up
};

using TCarryParams = std::vector<std::pair<QString, double>>;

struct TCarryHooks
{
    // The cutter reading (mm).
    std::function<double()> reading;
    // The line positioning's ratio M (line speed mm/s per Hz).
    std::function<double()> lineRatio;
    // A frequency command to the line inverter.
    std::function<void(double hz)> setLineHz;
    // The end of a speed limit offered to the positioning run in progress: true when a run
    // took it (or refused it because it slows down already); false without a run, and then
    // the line inverter gets the frequency. Empty: always the inverter.
    std::function<bool(double hz)> raiseRun;
    // Sets the program parameters in this order, then starts the program `name`.
    std::function<void(const QString &name, const TCarryParams &params)> command;
    // One line of the carry's log.
    std::function<void(const QString &line)> log;
    // The box states changed by the carry itself (the window shows them).
    std::function<void()> boxesChanged;
};

class TCarryDrive : public QObject
{
    Q_OBJECT

public:
    explicit TCarryDrive(TCarryHooks hooks, QObject *parent = nullptr);
    ~TCarryDrive() override;

    // The settings (any thread); every operation works on one copy of them.
    TCarrySettings Settings() const;
    void SetSettings(const TCarrySettings &s);

    // The boxes as loaded from the settings: no reaction.
    void LoadBoxes(bool useCarry, bool nowUseCarry, bool carryIsAway);
    bool UseCarry() const { return useCarry_.load(); }
    bool NowUseCarry() const { return nowUse_.load(); }
    bool CarryIsAway() const { return away_.load(); }
    // The operator's changes (and the length rule's): unchecking "Use carry" unchecks
    // "Use carry now (temp)"; a change of the latter returns or sends away the carry.
    void SetUseCarry(bool on);
    void SetNowUseCarry(bool on);

    // The line frequency to command instead of `hz` (the positioning's top speed, a jog).
    double LimitLineHz(double hz);
    // The line starts with frequency `hz`: where and how fast the carry must start.
    void StartCarry(double hz);
    // The positioning stopped or aborted: the speed limit ends.
    void StopSpeedLimit();
    // The line inverter's new frequency (any thread).
    void LineFrequencyChanged(double hz);
    // The handler that was installed before this one; called first on every change.
    void SetPreviousHandler(std::function<void(double)> handler) { previous_ = std::move(handler); }
    // "GotInCarry": the sheet is in the carry.
    void SheetInCarry() { engaged_.store(true); }
    bool Engaged() const { return engaged_.load(); }
    // A cut is commanded.
    void CarryOutAtCut();
    // 1: the cut is done, 2: the cut is up.
    void ReturnAt(int event);
    // The carry away from the line (nothing when it is away already).
    void CarryAway();
    // The carry back to its waiting position.
    void ReturnCarry();
    // The sheet length was set: the carry is used for long enough sheets only.
    void UseByLength(double length);

    // The carry's frequency for the line frequency `hz` (same speed).
    double CarryHz(double hz);
    // TimerAccel: running while a limited start waits for the strip front.
    bool SpeedLimitActive() const { return limited_.load(); }
    bool TimerAccelActive() const;
    double WantedHz() const { return wanted_.load(); }
    // One tick of TimerAccel (every 500 ms while it runs).
    void Tick();

private:
    double Reading() const;
    void StopLimit();
    void StartTimer();
    void CarrySlow(double hz);
    void CarryBack(double hz);
    void Send(const QString &program, const TCarryParams &params);
    void Log(const QString &line);
    // The value, or `fallback` when it is not above `floor`; a bad value is logged once
    // (until a good one comes), with what is done `instead`.
    double Guard(const char *caption, double value, double floor, double fallback, std::atomic<int> &flag,
                 const char *instead);
    void BoxesChanged();

    TCarryHooks h_;
    mutable std::mutex settingsLock_;
    TCarrySettings settings_;
    std::function<void(double)> previous_;
    QTimer *timer_;
    std::atomic_bool useCarry_{false}, nowUse_{false}, away_{false};
    std::atomic_bool engaged_{false};
    std::atomic_bool limited_{false};
    std::atomic<double> prevHz_{0.0};   // the line frequency the follower saw last
    std::atomic<double> lineHz_{0.0};   // the line frequency, whatever the boxes
    std::atomic<double> wanted_{0.0};   // held back by the speed limit
    std::atomic<int> badM_{0}, badAccel_{0}, badMaxHz_{0};
};
