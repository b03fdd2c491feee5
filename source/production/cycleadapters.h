// The production cycle's ports on the program's own windows:
//   TParkYasPositioning  the line positioning window "ParkYas" (TParkYas)
//   TOhjausMachine       the machine control window "Ohjaus": cutter encoder, line inverter,
//                        the stop block, the I/O window's input check
//   TLineModelLine       the simulator window's line model (TLineModel of "FSimu")
//   TParkYasTimeConveyor the conveyor positioning window "ParkYasTime" (TParkYasTime)
//   TFormCarryCarry      the carry window "FormCarry" (TFormCarry)
// Each finds its window by name when it is used, so a window made later (or missing in a test)
// is no problem: without it the port answers as the neutral default would. GUI thread.
#pragma once

#include <functional>

#include "positioning/park.h"
#include "production/cycleports.h"
#include "toolkit/handles.h"

class TLineModel;
class TOhjaus;
class TParkYas;
class TParkYasTime;

class TParkYasPositioning : public TCyclePositioning
{
public:
    // `window`: where the answers go (the main window).
    explicit TParkYasPositioning(THandle window) : window_(window) {}

    void SetRunInverterLogic(bool allowed) override;
    void Prepare() override;
    void SetTolerances(double plus, double minus) override;
    void SetTopSpeed(double hz, double secondTop) override;
    // The positioning window answers with L = 0: the cycle matches its answers in order.
    bool Start(double goal, int doneMsg, int serial) override;
    void Stop() override;
    void Cancel() override;
    bool Running() const override;
    void SetGoal(double goal) override;

private:
    TParkYas *Park() const;
    THandle window_;
};

class TOhjausMachine : public TCycleMachine
{
public:
    explicit TOhjausMachine(THandle window) : window_(window) {}

    double Reading() const override;
    void SetReading(double mm) override;
    bool InverterReady() const override;
    bool SetJog(double hz) override;
    double TopSpeed() const override;
    int CheckInputs(QString *names) override;
    void SetStopBlock(bool pressed) override;
    bool StopBlockPressed() const override;
    double EncoderFactor() const override;
    void SetEncoderFactor(double f) override;
    bool DrivesSimulated() const override;

    // The second jog speed (the window's field); 50 Hz without one.
    std::function<double()> SecondSpeed;
    // Told after the main inverter accepted 0 Hz (every stop of the line passes here).
    std::function<void()> Stopped;

private:
    TOhjaus *Ohjaus() const;
    THandle window_;
};

class TLineModelLine : public TCycleLine
{
public:
    bool NextCutMark(double x, TCycleMark *mark) const override;
    int CountLineSheets(const QString &order, int nr, double len) const override;
    bool StripEndInMachine() const override;
    double RearCutMarkPos() const override;
    int StackCount() const override;
    bool StackIsEmpty() const override;
    void EmptyStack() override;
    double StripLeft() const override;
    void CutDone(double tolPlus, double reading, double correction) override;
    void RearCutDone() override;
    bool SaveState() override;
    void Notice(const QString &what, int index) override;
    void SimuDo(int w, int l) override;
    double PressSheetLength(double fallback) override; // re-derives the simulator's press reading
    bool PressMarkNear(int index, double tol) const override;
    bool PressDone(int index) override;
    void PressedSheetDone(const QString &order, int nr, double len) override;
    void FrontCorrection(double x, bool force) override;
    void StripJumped(double by) override;

    // The tolerances a sheet of a line is counted with (the window's fields).
    std::function<double()> TolPlus, TolMinus;
    // The model in use: the simulator window's, unless a test gives another.
    void SetModel(TLineModel *model) { model_ = model; }
    TLineModel *Model() const;

private:
    TLineModel *model_ = nullptr;
};

// The carry window "FormCarry" (TFormCarry): the cycle's notices go to its core.
class TFormCarryCarry : public TCycleCarry
{
public:
    void SheetInCarry() override;
    void CarryOutAtCut() override;
    void ReturnAt(int event) override;
    void UseByLength(double len) override;
    // The positioning's link to the carry (the line positioning window takes it).
    static TParkCarry ParkLink();
};

// The external database link window "FormCommunicate": each call agrees without it.
class TCommLink : public TCycleLink
{
public:
    bool RollChange(const QString &oldRoll, const QString &newRoll) override;
    void RearCutDone(const QString &roll) override;
    void StartProduction(const QString &order) override;
    QString CurrentOrder() const override;
    void Tell(const QString &name, const QString &text) override;
    bool PrepareUsedMaterial() override;
    bool OrderReady(const QString &order) override;
    bool OrderReadyInMachine(const QString &order) override;
    bool OrderIn(const QString &order) override;
    bool NextOrder() override;
    bool PrintOrder(const QString &order, const QString &what) override;
    bool CoilList(const QString &order, const QString &material, const QString &color) override;
    bool CoilInfo(const QString &coil) override;
    bool StartRemote(qintptr window) override;
    bool GetCommand(QString *command) override;
};

class TParkYasTimeConveyor : public TCycleConveyor
{
public:
    // `window`: where the answers go (the main window).
    explicit TParkYasTimeConveyor(THandle window) : window_(window) {}

    double Tolerance() const override;
    double Position() const override;
    bool StartMove(double goal, int doneMsg) override;
    bool MoveAfterSheets(int count, int lastCount, int doneMsg) override;
    bool Running() const override;
    void Stop() override;

private:
    TParkYasTime *Park() const;
    THandle window_;
};
