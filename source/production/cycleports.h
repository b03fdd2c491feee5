// What the production cycle needs from the rest of the program, as small interfaces with
// neutral defaults, so the cycle runs and is tested without a window, drives or the later
// parts (press, punch, conveyor, carry, greasing, external database):
//   TCycleView         what the main window shows (pages, overlays, texts, counters, buttons)
//   TCyclePositioning  the line positioning controller (TParkYas in the program)
//   TCycleMachine      cutter encoder, main inverter, jog, input check, stop block, clock
//   TCyclePress        the press geometry (default: no press)
//   TCyclePunch        the punches (default: none)
//   TCycleCarry        the carry drive (default: none)
//   TCycleLine         the line model's queries and bookings (TLineModel in the program)
//   TCycleConveyor     the stack conveyors' positioning (default: none)
//   TCycleMaterials    the parameters that follow the material in the machine (default: none)
// GUI thread, all of them.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

// The overlay pages of the main window (notebook "NotebookOhjaimet").
enum TOverlayPage {
    opControls, opHydr, opStop, opError, opManual, opSecunda, opRunOut, opNoRunOut, opManualRearCut,
    opPageMessage, opNoHolePos, opAdjustPunchPosition, OverlayPageCount
};
// The top display (notebook "NotebookDisplay").
enum TDisplayPage { dpNaytto, dpEmergencyStop, dpLightPort };

// The counters of the current line as the window shows them.
struct TCycleCounters
{
    QString OrderNr;
    int Nro = 0;
    double Mitta = 0;
    int Kpl = 0;
    int Tehtyja = 0;
    double Lukema = 0;
};

class TCycleView
{
public:
    virtual ~TCycleView() = default;
    // The readiness page of "NBRun" (TqStatus::eReady).
    virtual void ShowReady(int page) { (void)page; }
    // The overlay page now visible.
    virtual void ShowOverlay(int page) { (void)page; }
    virtual void ShowDisplay(int page) { (void)page; }
    // The text of the "Error" overlay and its extra lines ("error area").
    virtual void ShowError(const QString &text, const QStringList &area) { (void)text; (void)area; }
    // The "Secunda" overlay's heading and record text.
    virtual void ShowSecunda(const QString &heading, const QString &text) { (void)heading; (void)text; }
    // The message page: clear first, then these lines.
    virtual void ShowMessageLines(const QStringList &lines, bool clear) { (void)lines; (void)clear; }
    virtual void ShowCounters(const TCycleCounters &c) { (void)c; }
    // A toggle button of the window released ("ButtonBatchRun", "ButtonSingleRun", "ButtonRunIn",
    // "ButtonStop"), or pressed again (STOP from the stop block).
    virtual void SetButton(const QString &name, bool down) { (void)name; (void)down; }
    // "Run all" took a line the window should show as current.
    virtual void ActivateAutomaticTab() {}
    // Whether the operator works on the Loading tab (a press out of place is not an error).
    virtual bool LoadingTabActive() const { return false; }
};

class TCyclePositioning
{
public:
    virtual ~TCyclePositioning() = default;
    virtual void SetRunInverterLogic(bool allowed) { (void)allowed; }
    virtual void Prepare() {}
    virtual void SetTolerances(double plus, double minus) { (void)plus; (void)minus; }
    virtual void SetTopSpeed(double hz, double secondTop) { (void)hz; (void)secondTop; }
    // Starts a run to `goal`; its answer is `doneMsg` to the cycle's window with W the result
    // and L `serial` (a controller that cannot carry it sends 0: answers then match in order).
    // False when the run did not start (then no answer comes).
    virtual bool Start(double goal, int doneMsg, int serial) = 0;
    // Ends the run; it still answers (W = 0).
    virtual void Stop() = 0;
    // Ends the run without an answer.
    virtual void Cancel() = 0;
    virtual bool Running() const = 0;
    virtual void SetGoal(double goal) { (void)goal; }
};

class TCycleMachine
{
public:
    virtual ~TCycleMachine() = default;
    virtual double Reading() const = 0;         // cutter encoder, mm
    virtual void SetReading(double mm) = 0;
    virtual bool InverterReady() const { return true; }
    // Jog frequency of the main inverter; false when refused (0 Hz passes unless STOP).
    virtual bool SetJog(double hz) { (void)hz; return true; }
    virtual double TopSpeed() const { return 50.0; } // the second jog speed, Hz
    // The run-time counter of the main inverter, seconds.
    virtual double InverterRunTime() const { return 0; }
    // Input check: 0 all well, 1 a wait-level bit, 2 an error-level bit; `names` the failing bits.
    virtual int CheckInputs(QString *names) { (void)names; return 0; }
    // The machine-wide stop block.
    virtual void SetStopBlock(bool pressed) { (void)pressed; }
    virtual bool StopBlockPressed() const { return false; }
    // The cutter encoder's length factor (calibration).
    virtual double EncoderFactor() const { return 1.0; }
    virtual void SetEncoderFactor(double f) { (void)f; }
    virtual bool DrivesSimulated() const { return false; }
};

// The stack conveyors' positioning. A started move answers the cycle's window with its done
// message, W the result (1 in tolerance, 0 otherwise, also after Stop).
class TCycleConveyor
{
public:
    virtual ~TCycleConveyor() = default;
    // The larger of the controller's two tolerances.
    virtual double Tolerance() const { return 0; }
    // The conveyor encoder's reading.
    virtual double Position() const { return 0; }
    // Where the stack's centre of gravity lies from the conveyor's, besides half the sheet.
    virtual double StackOffset() const { return 0; }
    // A move to `goal`; false when it did not start (then no answer comes).
    virtual bool StartMove(double goal, int doneMsg) { (void)goal; (void)doneMsg; return false; }
    // The stack holds `count` sheets, the conveyors last moved at `lastCount`: a move when
    // one is due; false when none started.
    virtual bool MoveAfterSheets(int count, int lastCount, int doneMsg)
    { (void)count; (void)lastCount; (void)doneMsg; return false; }
    virtual bool Running() const { return false; }
    // Ends a move; it still answers (W = 0).
    virtual void Stop() {}
};

class TCyclePress
{
public:
    virtual ~TCyclePress() = default;
    virtual bool InUse() const { return false; }
    virtual int Count() const { return 0; }
    // Why the press cannot make this length (empty when it can) and the nearest possible
    // lengths: `ranges` a to b and c to d.
    virtual QString CheckLength(double len, std::array<double, 4> *ranges) { (void)len; (void)ranges; return {}; }
    virtual bool MayShorten(double len) { (void)len; return true; }
    // The next tile goal and its press index for a sheet of `len`; false when no tile.
    virtual bool NextPressGoal(double len, double *goal, int *index) { (void)len; (void)goal; (void)index; return false; }
    virtual double FrontShrink(int index) const { (void)index; return 0; }
    virtual double CutPressTolerance() const { return 0; }
    virtual bool CutWhenPress() const { return false; }
    virtual bool PressWhenCut() const { return false; }
    virtual double BackWarn() const { return 0; }
    virtual double GrossLength(double reading) const { return reading; }
    // Whether a stroke must follow the cut, and with which index.
    virtual bool PressAfterCut(double len, double reading, double tolP, double tolM, int *index)
    { (void)len; (void)reading; (void)tolP; (void)tolM; (void)index; return false; }
    // Where the stroke of press `index` just made belonged (cutter reading).
    virtual double ExpectedPressPos(int index) { (void)index; return 0; }
    // Whether every tile of a sheet of `len` is pressed.
    virtual bool AllTilesPressed(double len) { (void)len; return true; }
    // The press encoder's reading becomes the start of the stroke.
    virtual void SetBefore() {}
    // The press encoder's reading.
    virtual double PressReading() const { return 0; }
    // Books a stroke of press `index` on a sheet of `len`; `reading` is the press encoder's
    // reading when the press reported it was down.
    virtual void RecordStroke(bool good, int index, double len, double reading)
    { (void)good; (void)index; (void)len; (void)reading; }
    // Books the cut of a sheet of `len` at `reading`.
    virtual void SheetCut(double reading, double len) { (void)reading; (void)len; }
    // The strip front's position for a front correction (clears the sheet's counters).
    virtual double StartFrontCorrection() { return 0; }
    virtual int LastSheetPressCount() const { return 0; }
    virtual void CorrectByRealLength(double d) { (void)d; }
};

// The carry drive (default: none).
class TCycleCarry
{
public:
    virtual ~TCycleCarry() = default;
    // "GotInCarry": the sheet is in the carry.
    virtual void SheetInCarry() {}
    // A cut is commanded.
    virtual void CarryOutAtCut() {}
    // 1: the cut is done, 2: the cut is up.
    virtual void ReturnAt(int event) { (void)event; }
    // The length of the sheets from now on.
    virtual void UseByLength(double len) { (void)len; }
};

class TCyclePunch
{
public:
    virtual ~TCyclePunch() = default;
    virtual bool InUse(int which) const { (void)which; return false; }
    // Where punch `which` (1 or 2) punches, on the cutter encoder.
    virtual double Position(int which) const { (void)which; return 1e30; }
    virtual double TolPlus(int which) const { (void)which; return 0.5; }
    virtual double TolMinus(int which) const { (void)which; return 0.5; }
};

// A possible cut mark of the line model ahead of the cutter.
struct TCycleMark
{
    QString OrderNr;
    int Nr = 0;
    double Len = 0;
    double Pos = 0;
};

class TCycleLine
{
public:
    virtual ~TCycleLine() = default;
    // The next possible cut mark beyond `x`; false when none.
    virtual bool NextCutMark(double x, TCycleMark *mark) const { (void)x; (void)mark; return false; }
    // Sheets of this line in the machine (not yet cut).
    virtual int CountLineSheets(const QString &order, int nr, double len) const
    { (void)order; (void)nr; (void)len; return 0; }
    virtual bool StripEndInMachine() const { return false; }
    // The rear-cut mark's position, or a value below -1e29 when none.
    virtual double RearCutMarkPos() const { return -1e30; }
    virtual int StackCount() const { return 0; }
    // The stack model: whether it is empty, and emptying it ("Auto clear simulator stack").
    virtual bool StackIsEmpty() const { return true; }
    virtual void EmptyStack() {}
    // The strip left in the machine (mm).
    virtual double StripLeft() const { return 1e30; }
    // Cuts the sheet off at `reading`; `correction` moves the model's cut.
    virtual void CutDone(double tolPlus, double reading, double correction)
    { (void)tolPlus; (void)reading; (void)correction; }
    virtual void RearCutDone() {}
    // Writes the model to the settings store (inside the caller's batched update).
    virtual bool SaveState() { return true; }
    // The station notices ("Cut", "CutUp", "CutLift", "Press", "PressUp", "PressLift", "Punch",
    // "Punch2", "PunchDown", "PunchLift", "RearCut", "RearCutUp", "RearCutHome") and SimuDo.
    virtual void Notice(const QString &what, int index) { (void)what; (void)index; }
    // Press strokes. The length a press works to on the sheet under it: the distance from
    // that sheet's front to the next cut mark not yet confirmed by the press, `fallback` (the
    // ordered length) when the model holds none. Asked before each tile is planned.
    virtual double PressSheetLength(double fallback) { return fallback; }
    // Whether a stroke mark lies within `tol` of the point under press `index` (a press
    // from the previous place or a double pulse).
    virtual bool PressMarkNear(int index, double tol) const { (void)index; (void)tol; return false; }
    // Books the stroke of press `index` in the model; false when the model cannot place it
    // (no sheet front known under the press).
    virtual bool PressDone(int index) { (void)index; return true; }
    // Every tile of the sheet under the press is made: its cut mark (at `len` from its
    // front) is confirmed, or placed when there is none.
    virtual void PressedSheetDone(const QString &order, int nr, double len) { (void)order; (void)nr; (void)len; }
    // The cutter reading jumped `by` (the simulator's "Jump to goal"): the other readings of
    // the strip jump with it.
    virtual void StripJumped(double by) { (void)by; }
    // Whether every press of the model is up.
    virtual bool AllPressesUp() const { return true; }
    // Places the strip front at `x` (front correction) unless the model's own marks give
    // the front (then only when `force`).
    virtual void FrontCorrection(double x, bool force) { (void)x; (void)force; }
    virtual void SimuDo(int w, int l) { (void)w; (void)l; }
};

// The parameters that follow the material in the machine.
class TCycleMaterials
{
public:
    virtual ~TCycleMaterials() = default;
    // `mode` bit 2 (value 2): keep the old material's values; bit 1 (value 1): take the new
    // material's. Materials are material-and-colour values.
    virtual void ChangeMaterialParams(const QString &oldMaterial, const QString &newMaterial, int mode)
    { (void)oldMaterial; (void)newMaterial; (void)mode; }
};

// The site's external database, when the line has one. Without it every question is agreed
// and every notice goes nowhere.
class TCycleLink
{
public:
    virtual ~TCycleLink() = default;
    // The coil in the machine changes; false: the database refuses the new coil.
    virtual bool RollChange(const QString &oldRoll, const QString &newRoll) { (void)oldRoll; (void)newRoll; return true; }
    virtual void RearCutDone(const QString &roll) { (void)roll; }
    // The order shown on the window changed.
    virtual void StartProduction(const QString &order) { (void)order; }
    // The order the database read last ("Current order"); empty without one.
    virtual QString CurrentOrder() const { return {}; }
    // An event for the database: "name: text", or the bare text when `name` is empty.
    virtual void Tell(const QString &name, const QString &text) { (void)name; (void)text; }

    // What the operator's answers between orders and the remote commands use. Each returns
    // the database's result; without a database every call agrees (NextOrder too: the caller
    // then finds no current order there).
    // The records of the material used go to the database before an order is archived.
    virtual bool PrepareUsedMaterial() { return true; }
    // The order was finished and archived / is ready with sheets still in the machine.
    virtual bool OrderReady(const QString &order) { (void)order; return true; }
    virtual bool OrderReadyInMachine(const QString &order) { (void)order; return true; }
    // The current order of the tables changed.
    virtual bool OrderIn(const QString &order) { (void)order; return true; }
    // Asks the database for its next order (read into the tables; CurrentOrder names it).
    virtual bool NextOrder() { return true; }
    virtual bool PrintOrder(const QString &order, const QString &what) { (void)order; (void)what; return true; }
    // The coils for an order and a material and colour, read into the coil table.
    virtual bool CoilList(const QString &order, const QString &material, const QString &color)
    { (void)order; (void)material; (void)color; return true; }
    // One coil's data; false: the database does not know it.
    virtual bool CoilInfo(const QString &coil) { (void)coil; return true; }
    // Remote commands: the database posts the remote-command message to `window` (0: to none).
    virtual bool StartRemote(qintptr window) { (void)window; return true; }
    // The waiting remote command (empty when none).
    virtual bool GetCommand(QString *command) { command->clear(); return true; }
};
