// TProductionCycle: the main window's production cycle without a widget. It takes order lines,
// computes each sheet's goal, starts positioning, commands cut, press and punch through
// logic-program events, handles the programs' answers (the messages of the post-message
// registry), books every sheet and decides whether to go on, take the next line or stop.
//
// The window owns one, routes every message of the cycle into HandleMessage, calls the
// button functions, implements TCycleView and calls Tick() from its 200 ms timer. What the
// cycle needs from elsewhere comes through the ports of cycleports.h. GUI thread.
//
// Positioning runs carry a serial number: every answer is matched to the run it belongs to,
// and an answer of a run that was stopped (a program asked the line to wait) or replaced is
// dropped and logged, never taken for the run now going. Messages that arrive while an
// operator question is open wait their turn and run after it, never inside it.
#pragma once

#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

#include "production/cycleports.h"
#include "production/qstatus.h"
#include "production/sheetbooking.h"
#include "toolkit/handles.h"
#include "toolkit/prompt.h"

class QTimer;
class TDataM;
class TCommError;

// Run options (check boxes of the main window).
struct TCycleOptions
{
    bool RunAll = false, CoG = false, RearCut = false, RearDone = false, ByHole = false;
    bool BChoice = false, Drop = false, Push = false, Spray = false, Ejector = false, TestRun = false;
    bool FollowMode = false, UseRunOut = false, AutoDriveOut = false, AddInCutPosAutomatically = false;
    bool DropSecunda = false, NoDropFromManualCut = false, RestorePosWhenCutDone = false;
    bool AutoCalibrate2ndEncoder = false, FrontCorrectionAfterRealLength = true;
    // Positioning is skipped on the simulated line (the strip jumps to the goal). Saved; off
    // by default so that batches go through positioning.
    bool SimulatorJump = false;
};

// Parameters of the main window and the line parameters the cycle reads.
struct TCycleParams
{
    double ToleM = 5.0, ToleP = 5.0;
    double AlertPlus = 5.0, AlertMinus = 5.0;
    double WasteLength = 1700.0, CutWaste = 100.0, LineLength = 8400.0;
    double BackWhileCutting = 0.0, BackWhenMoreThan = -2.0, BackWCHz = 2.0;
    double HydrTimeout = 20.0;
    double LoadingSpeed = 20.0, UseRunInSpeed = -100.0;
    double AutoSavePeriod = 2.0;
    double NextMustCutPosition = 10000000.0, NextHolePosition = 20000.0;
    double NearHole = 20.0, NearHoleTolerance = 3.0, OverHole = 20.0, HoleParkingOverPass = 20.0;
    double WhenToUseHoleSpeed = 250.0, ByHoleSpeed = 20.0;
    double DropWhenLongerThan = -10000.0, PushAfterNSheets = 200.0, RunOutLength = 2000.0;
    int RearNr = 0;
    QString MaterialFormat = QStringLiteral("%s");
    QString Machine = QStringLiteral("1");
    // Tries of one sheet goal before a positioning that never ends in tolerance is an error.
    int MaxRepositions = 3;
};

class TProductionCycle : public QObject
{
    Q_OBJECT

public:
    struct Ports
    {
        TCycleView *View = nullptr;
        TCyclePositioning *Positioning = nullptr;
        TCycleMachine *Machine = nullptr;
        TCycleLine *Line = nullptr;     // default: an empty line
        TCyclePress *Press = nullptr;   // default: no press
        TCycleCarry *Carry = nullptr;   // default: no carry
        TCyclePunch *Punch = nullptr;   // default: no punch
        TCycleConveyor *Conveyor = nullptr; // default: no conveyor positioning
        TCycleMaterials *Materials = nullptr; // default: nothing follows the material
        TCycleLink *Link = nullptr;           // default: no external database
    };

    TProductionCycle(TqStatus *status, TDataM *data, Ports ports, QObject *parent = nullptr);
    ~TProductionCycle() override;

    // The window whose handle the cycle's answers are posted to (its own "post to itself").
    void SetWindow(THandle window) { window_ = window; }
    THandle Window() const { return window_; }
    // Starts a logic-program event by name; default: the program events of the shell.
    std::function<bool(const QString &)> StartEvent;
    // The current user's nick name (written with bookings).
    std::function<QString()> UserNick;

    TCycleOptions &Options() { return opt_; }
    TCycleParams &Params() { return par_; }
    TqStatus *Status() const { return status_; }
    // The line status, when the window makes it after the cycle (it shows the cycle's wait
    // mask, WaitMaskRef). Set before any other call.
    void SetStatus(TqStatus *status) { status_ = status; }
    TSheetBooking &Booking() { return booking_; }

    // ---- Messages: every message of the cycle (answers, handshakes, program posts). True
    // when it is one of the cycle's.
    bool HandleMessage(int msg, qintptr w, qintptr l, const QString &text = QString());

    // ---- Operator actions
    void TakeLine();
    void StartSingle(bool down);
    void StartBatch(bool down);
    void StopButton(bool down);     // the STOP button (and the stop block's 0x5F4)
    void ClearError(int page = opError);
    void ClearSafety();             // "Clear" on a safety page
    void CloseMessagePage();        // "Click this to resume" on the message page
    void SecundaAccept();           // "Accept anyway"
    void SecundaAway();             // "Secunda away"
    void RealLengthGiven(double real);

    // ---- The cycle (Part of the window's interface to others)
    void StartNextSheet();
    void NextStep();
    bool CountNewGoal();
    void ContinueRun();
    int EvaluateReady();
    void SetReady(int page);
    void StopLine(bool withEvent);
    void StopMotion();
    bool CanRun(bool report);
    bool ShouldStop(int result);
    void ShowError(const QString &kind, const QStringList &parts, const QStringList &area = {});
    void ShowOverlay(int page);
    void CloseOverlay(int page);
    void Tick();

    // ---- Handshake commands
    void CommandCut(bool manual = false);
    void CommandRearCut();
    void CommandPress(bool manual, int index);
    void CommandPunch(int which);
    void CommandDrop(bool force);
    void LiftCut();
    void LiftPress(int index);
    bool RequestHydraulics();
    void SetHydraulics(bool on);
    // The idle timer fired: "HydrStop" and the line stops, unless a conveyor or line run is in
    // progress; then the idle time starts again (and again at a conveyor's answer).
    void HydrIdleTimeout();
    // "HydrStop" and the line stops, whatever runs (STOP, the idle time out).
    void StopHydraulics();
    void BackTimerDone();     // the back-while-cutting timer fired
    void DoFrontCorrection(bool ask, bool force, bool withPress);
    // The main window was activated: a press geometry changed meanwhile (state 4) stops the
    // line with "Press params changed!" and re-references the strip at once.
    void WindowActivated();

    // ---- Counters and order state
    void SetLength(double l);
    void SetQty(double q);
    void SetDone(double d);
    void SetReading(double r);
    const TCycleCounters &Counters() const { return c_; }
    void SaveOrderState();
    void LoadOrderState();
    void SetCurrentMaterial(const QString &m);
    void SetOrderMaterial(const QString &m);

    // ---- What the readiness answers and the remote commands use
    // The order shown as ready (CounterReadyOrderNr): the order of the last sheet cut, or the
    // current order when it is ready.
    QString ReadyOrder() const { return readyOrder_; }
    // CounterLastReadyOrderNr becomes "0" (the finished order is forgotten).
    void ClearLastReady() { lastReadyOrder_ = QStringLiteral("0"); }
    void SetLastCutEvent(int event) { lastCutEvent_ = event; }
    // A new line `nr` of the manual order "0" with nothing done; then EvaluateReady.
    void StartManualLine(int nr);
    // "Drive out": the sheets still in the machine run out as the line "runout" (order "0",
    // line -2, one piece of "Run out length").
    void DriveOut();
    // Why a line of this length cannot be made (the press's tiles, a shorter length under a
    // pressed sheet); empty when it can.
    QString LengthRefusal(double len);
    bool IsManualOrder() const;
    bool PressOrPunchInUse() const;
    TCycleLine *Line() const { return p_.Line; }
    TCycleLink *Link() const { return p_.Link; }
    // The manual order's line log ("rorderln"): the last line written (EditLastAddedOrderLn),
    // and who keeps it.
    void SetLastAddedOrderLn(const QString &text) { lastAddedOrderLn_ = text; }
    QString LastAddedOrderLn() const { return lastAddedOrderLn_; }
    std::function<void(const QString &text)> OrderLineLogged;

    // ---- What tests and the window read
    int WaitMask() const { return waitMask_; }
    const int *WaitMaskRef() const { return &waitMask_; }
    int Ready() const { return ready_; }
    int Overlay() const { return overlay_; }
    int Display() const { return display_; }
    bool StopPressed() const { return stopPressed_; }
    QString LastError() const { return errorText_; }
    double Goal() const { return goal_; }
    int GoalMsg() const { return goalMsg_; }
    TqStatus::eRun GoalKind() const { return goalKind_; }
    bool HydrTimerActive() const;
    int HydrTimerInterval() const;
    bool BackTimerActive() const;
    int PendingRuns() const { return int(runs_.size()); }
    bool PromptOpen() const { return promptDepth_ > 0; }
    // What the window shows of the last cut (its counters and parameters).
    double LastCut() const { return lastCut_; }
    double RealLength() const { return realLength_; }
    int LastCutEvent() const { return lastCutEvent_; }
    QString LastReadyOrder() const { return lastReadyOrder_; }
    int LastReadyNr() const { return lastReadyNr_; }
    double LastReadyShouldBe() const { return lastReadyShouldBe_; }
    QString CurrentMaterial() const { return currentMaterial_; }
    QString OrderMaterial() const { return orderMaterial_; }
    QString Roll() const { return roll_; }
    // The coil now in the machine (its sheets book their strip to it); kept with the order state.
    // The coil in the machine. The external database may refuse a new coil (false; the coil
    // stays); a change to no coil always happens.
    bool SetRoll(const QString &roll);
    // The material text of a sheet record: the format with each "%s" replaced by the code.
    static QString FormatMaterial(const QString &format, const QString &code);

    // Operator questions go through here (the prompt service), so that messages wait.
    TPromptAnswer Ask(const TPromptRequest &r);
    int AskOkCancel(const QString &text, TPromptIcon icon = TPromptIcon::Warning);

private:
    struct TRun { int serial; int msg; bool stale; };
    struct TDeferred { int msg; qintptr w; qintptr l; QString text; };

    bool Dispatch(int msg, qintptr w, qintptr l, const QString &text);
    void Log(const QString &kind, const QString &text) const;
    bool Event(const QString &name);
    bool AcceptAnswer(int msg, qintptr w, qintptr l);
    bool StartPositioning(double goal, int msg);
    void StopPositionings(bool both);
    bool UndoneLineExists() const;
    // A sheet of the manual order (or of a run-out) is counted on the window only: the
    // order data have no line for it.
    static bool WindowOnlyOrder(const QString &order);
    void WriteOrderLineLog();
    int SheetsInMachine() const;
    bool ReadingWithin(double goal, double extra) const;
    bool SafetyOrStop() const { return safety_ != dpNaytto || stopPressed_; }
    double RearCutGoal();
    void ShowCounters();
    // With the manual order current: the external database's current order instead, if it exists.
    void TakeDatabaseOrder();
    void ReleaseRunButtons();
    // A conveyor or line run in progress.
    bool LineBusy() const;
    // The idle time, when it runs, starts again from now.
    void RestartHydrIdle();

    // Answers and handshakes.
    void OneDriveOKSheet(int result);
    void OneDriveOKTile(int result);
    void OneDriveOKRear(int result);
    void OneDriveOKPunch(int result, int which);
    void OneDriveOKNearHole(int result);
    void OneDriveOKMust(int result);
    void OneDriveOKOverPass(int result);
    void LineMustWait(int w, int l);
    void OnCutDone();
    void OnCutIsUp();
    void OnPressDone(int index);
    void OnPressIsUp(int index);
    void OnPunchDone(int which);
    void OnPunchIsUp(int which);
    void OnRearCutDone(int w);
    void OnInCutPosition();
    void OnShowMessage(int w, const QString &text);
    void OnEmergencyStop();
    void OnLightPort(int w);
    void OnRunNoMove(int w);

    // Booking.
    void CutDoneBooking();
    bool BookSheet(const QString &order, int nr, double shouldBe, double reading, double correction);
    void ShowSecunda(const QString &order, int nr, double shouldBe, double reading);
    bool AcceptedLength(double reading) const;
    TSheetRecord MakeRecord(const QString &order, int nr, double shouldBe, double reading, double gross);
    void ReportBookingFailure();
    void AfterCutPress();
    bool StartBackWhileCut();
    void AskGoodLastSheet(double len);
    void WriteOrderStateKeys();
    void SyncDoneFromData();

    TqStatus *status_;
    TDataM *data_;
    Ports p_;
    TCycleLine noLine_;
    TCyclePress noPress_;
    TCycleCarry noCarry_;
    TCyclePunch noPunch_;
    TCycleConveyor noConveyor_;
    TCycleMaterials noMaterials_;
    TCycleLink noLink_;
    QString shownOrder_; // the order last told to the external database as shown
    TCycleOptions opt_;
    TCycleParams par_;
    TSheetBooking booking_;
    THandle window_ = 0;

    TCycleCounters c_;
    QString currentMaterial_, orderMaterial_, roll_;
    int waitMask_ = 0;
    bool stopPressed_ = false;
    int safety_ = dpNaytto;
    int display_ = dpNaytto;
    int ready_ = -1;
    int overlay_ = opControls;
    QList<int> overlayStack_;
    QString errorText_;
    QStringList errorHistory_;

    double goal_ = 0;
    int goalMsg_ = 0;
    TqStatus::eRun goalKind_ = TqStatus::runNo;
    int repositions_ = 0;
    std::deque<TRun> runs_;
    int serial_ = 0;
    bool resumeAfterWait_ = false;

    bool inCutPos_ = false;
    int pressIndex_ = 1;
    double pressLength_ = 0; // the sheet length the current tile goal was planned for
    bool pressFollowsCut_ = false;
    bool cutWaitsConveyor_ = false;
    bool cogDone_ = false; // the centre-of-gravity move of the coming sheet was made
    bool manualCut_ = false;
    bool punchDone_[3] = {false, false, false};
    double cutStartPos_ = 0, punchStartPos_ = 0;
    double lastCut_ = 0, realLength_ = 0;
    int lastCutEvent_ = 0;
    QString lastReadyOrder_;
    QString readyOrder_;
    QString lastAddedOrderLn_;
    int lastReadyNr_ = 0;
    double lastReadyShouldBe_ = 0;
    double mustPos_ = 1e30;
    int doNotMove_ = 0;
    int conveyorSheets_ = 0;
    bool inFrontCorrection_ = false;
    bool bookingFailed_ = false;
    struct { QString order; int nr = 0; double shouldBe = 0, reading = 0; bool valid = false; } pendingSecunda_;

    bool stopLineGuard_ = false;
    bool shouldStopGuard_ = false;
    bool stoppingPositionings_ = false;
    int promptDepth_ = 0;
    bool draining_ = false;
    std::deque<TDeferred> deferred_;
    int ticks_ = -100;
    double lastInvTime_ = 0;
    bool onStartRunPending_ = false;
    int onStartRunTicks_ = 0;
    // Ticks (200 ms) a start program has to answer with "ContinueRun": 30 s.
    static constexpr int kOnStartRunTicks = 150;

    QTimer *hydrTimer_;
    QTimer *backTimer_;
};

// The log types of the cycle: "le" Line error, "ld" Line debug, "pc" parameter change,
// "rs" Ready State debug.
TCommError *CycleLogType(const QString &kind);
