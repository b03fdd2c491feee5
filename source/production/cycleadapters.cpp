/*
 * Gives the production cycle its positioning, machine, line-model, carry, conveyor and
 * external-database interfaces by forwarding each call to one of the program's windows. Every
 * method except the carry's ParkLink looks its window up by name in the window registry anew on
 * each call. A missing window is tolerated: commands are dropped and queries answer a fixed value
 * (0, false, 1e30, or true for most database calls), so the cycle still runs where that window
 * does not exist. Answers to started moves go back to `window_` as the message number the caller
 * gives.
 */
#include "production/cycleadapters.h"

#include <algorithm>
#include <cmath>

#include "carry/carrydrive.h"
#include "carry/formcarry.h"
#include "drives/stopblock.h"
#include "io/encoder.h"
#include "io/formio.h"
#include "io/iobitdef.h"
#include "io/iobits.h"
#include "io/inverter.h"
#include "machine/ohjaus.h"
#include "orders/communicate.h"
#include "positioning/parkyas.h"
#include "positioning/convestimate.h"
#include "positioning/parkyastime.h"
#include "shell/windowregistry.h"
#include "sim/sheetmarks.h"
#include "simulator/fsimu.h"
#include "simulator/linemodel.h"

// ---------------------------------------------------------------- positioning

TParkYas *TParkYasPositioning::Park() const { return FindWindowAs<TParkYas>(QStringLiteral("ParkYas")); }

void TParkYasPositioning::SetRunInverterLogic(bool allowed)
{
    if (TParkYas *p = Park())
        p->SetRunInverterLogic(allowed);
}

void TParkYasPositioning::Prepare()
{
    if (TParkYas *p = Park())
        p->Prepare();
}

void TParkYasPositioning::SetTolerances(double plus, double minus)
{
    if (TParkYas *p = Park()) {
        p->SetP("ParamToleP", plus);
        p->SetP("ParamToleM", minus);
    }
}

void TParkYasPositioning::SetTopSpeed(double hz, double secondTop)
{
    TParkYas *p = Park();
    if (!p)
        return;
    // A top speed of zero or below leaves the window's value as it is.
    if (hz > 0)
        p->SetP("ParamTopSpeed", hz);
    // A second top speed far below any goal is off.
    if (secondTop > -1e7)
        p->SetP("ParamTopSpeed2", secondTop);
}

bool TParkYasPositioning::Start(double goal, int doneMsg, int serial)
{
    (void)serial; // the window's answers carry no serial
    TParkYas *p = Park();
    if (!p)
        return false;
    // The caller and its done message are set before the goal and the start, so the window's
    // answer reaches `window_`; without the window the start fails.
    p->SetCaller(window_, doneMsg);
    p->SetGoal(goal);
    return p->Start();
}

void TParkYasPositioning::Stop()
{
    if (TParkYas *p = Park())
        p->Stop();
}

void TParkYasPositioning::Cancel()
{
    if (TParkYas *p = Park())
        p->Cancel();
}

bool TParkYasPositioning::Running() const
{
    const TParkYas *p = Park();
    return p && p->Running();
}

void TParkYasPositioning::SetGoal(double goal)
{
    if (TParkYas *p = Park())
        p->SetGoal(goal);
}

// ---------------------------------------------------------------- machine

TOhjaus *TOhjausMachine::Ohjaus() const { return FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus")); }

double TOhjausMachine::Reading() const
{
    const TOhjaus *o = Ohjaus();
    // The reading is 0 without the control window or its main encoder.
    return o && o->MainEncoder() ? o->MainEncoder()->GetValue() : 0.0;
}

void TOhjausMachine::SetReading(double mm)
{
    if (TOhjaus *o = Ohjaus(); o && o->MainEncoder())
        o->MainEncoder()->SetValue(mm);
}

bool TOhjausMachine::InverterReady() const
{
    // A machine without its control window has no inverter to wait for.
    const TOhjaus *o = Ohjaus();
    return !o || o->Inverter(0) != nullptr;
}

bool TOhjausMachine::SetJog(double hz)
{
    // A nonzero speed is refused while the stop block is pressed; stopping is always passed on.
    if (hz != 0 && StopBlockPressed())
        return false;
    TOhjaus *o = Ohjaus();
    // No control window or no first inverter counts as success; otherwise the result of
    // SetFrequency is returned.
    const bool ok = !o || !o->Inverter(0) || o->SetFrequency(o->Inverter(0), hz);
    // The Stopped hook runs only after a zero speed was set successfully.
    if (ok && hz == 0 && Stopped)
        Stopped();
    return ok;
}

// Without the SecondSpeed hook the top speed is a fixed 50.0.
double TOhjausMachine::TopSpeed() const { return SecondSpeed ? SecondSpeed() : 50.0; }

int TOhjausMachine::CheckInputs(QString *names)
{
    auto *io = FindWindowAs<TFormIO>(QStringLiteral("FormIO"));
    if (!io || !io->Bits())
        return 0;
    QString report;
    const int worst = io->Bits()->CheckStates(&report);
    // The report's whitespace is simplified before it is handed out.
    if (names)
        *names = report.simplified();
    // A bit that must be on or off is an error; one the line waits for is a wait.
    if (worst <= mustOn)
        return 2;
    // The comparisons rely on the bit states being numbered with the must-states at or below
    // mustOn and the wait-states up to mustWaitOn; 2 is an error, 1 a wait, 0 fine.
    if (worst <= mustWaitOn)
        return 1;
    return 0;
}

void TOhjausMachine::SetStopBlock(bool pressed) { StopBlock().SetStop(window_, pressed); }

bool TOhjausMachine::StopBlockPressed() const { return StopBlock().StopRequested(); }

double TOhjausMachine::EncoderFactor() const
{
    const TOhjaus *o = Ohjaus();
    // The factor is 1.0 without the control window or its main encoder.
    return o && o->MainEncoder() ? o->MainEncoder()->Ratio() : 1.0;
}

void TOhjausMachine::SetEncoderFactor(double f)
{
    if (TOhjaus *o = Ohjaus(); o && o->MainEncoder())
        o->MainEncoder()->SetRatio(f);
}

bool TOhjausMachine::DrivesSimulated() const { return DriveCommSimulated(); }

// ---------------------------------------------------------------- line model

TLineModel *TLineModelLine::Model() const
{
    // A model given to the adapter wins; otherwise the simulator window's model is taken on each
    // call.
    if (model_)
        return model_;
    auto *simu = FindWindowAs<TFSimu>(QStringLiteral("FSimu"));
    return simu ? simu->Model() : nullptr;
}

bool TLineModelLine::NextCutMark(double x, TCycleMark *mark) const
{
    const TLineModel *m = Model();
    const TPossibleCutMark *c = m ? m->NextMark<TPossibleCutMark>(x) : nullptr;
    if (!c)
        return false;
    // `mark` may be null: the answer then only tells whether a possible cut mark lies after x.
    if (mark) {
        mark->OrderNr = c->OrderId;
        mark->Nr = c->LineNr;
        mark->Len = c->Len;
        mark->Pos = c->Pos;
    }
    return true;
}

int TLineModelLine::CountLineSheets(const QString &order, int nr, double len) const
{
    const TLineModel *m = Model();
    if (!m)
        return 0;
    // Each tolerance is 5.0 when its hook is missing.
    return m->CountLineSheets(order, nr, TolPlus ? TolPlus() : 5.0, TolMinus ? TolMinus() : 5.0, len);
}

bool TLineModelLine::StripEndInMachine() const
{
    const TLineModel *m = Model();
    return m && m->StripEndInMachine();
}

double TLineModelLine::RearCutMarkPos() const
{
    const TLineModel *m = Model();
    // Searching from -1e30 finds the first rear cut mark; a position at or above kNoMarkPos means
    // none and is answered as -1e30.
    const double pos = m ? m->NextMarkPos<TRearCutMark>(-1e30) : kNoMarkPos;
    return pos >= kNoMarkPos ? -1e30 : pos;
}

int TLineModelLine::StackCount() const
{
    const TLineModel *m = Model();
    return m ? m->SheetStackTP->NrOfSheets() : 0;
}

bool TLineModelLine::StackIsEmpty() const
{
    const TLineModel *m = Model();
    return !m || m->StackIsEmpty();
}

void TLineModelLine::EmptyStack()
{
    if (TLineModel *m = Model())
        m->EmptyStack();
}

double TLineModelLine::StripLeft() const
{
    // Only the piece left after a rear cut ends in the machine; the coil's strip goes on.
    const TLineModel *m = Model();
    if (!m || !m->StripEndInMachine())
        return 1e30;
    // The length left is the strip's length minus the cut reading; 1e30 stands for no end in the
    // machine.
    return m->Strip()->GetLen() - m->CutReading();
}

void TLineModelLine::CutDone(double tolPlus, double reading, double correction)
{
    if (TLineModel *m = Model())
        m->CutDone(tolPlus, reading, correction);
}

void TLineModelLine::RearCutDone()
{
    if (TLineModel *m = Model())
        m->RearCutDone();
}

bool TLineModelLine::SaveState()
{
    TLineModel *m = Model();
    // Without a model there is nothing to save, and that counts as saved.
    return !m || m->SaveState(TFSimu::StateSection());
}

void TLineModelLine::Notice(const QString &what, int index)
{
    TLineModel *m = Model();
    if (!m)
        return;
    // Names not listed here are ignored; "Punch" and "Punch2" differ only in the flag passed to
    // PunchStart.
    if (what == QLatin1String("Cut"))
        m->CutStart();
    else if (what == QLatin1String("CutUp"))
        m->CutUp();
    else if (what == QLatin1String("CutLift"))
        m->CutLift();
    else if (what == QLatin1String("Press"))
        m->PressStart(index);
    else if (what == QLatin1String("PressUp"))
        m->PressUp(index);
    else if (what == QLatin1String("PressLift"))
        m->PressLift(index);
    else if (what == QLatin1String("Punch"))
        m->PunchStart(false);
    else if (what == QLatin1String("Punch2"))
        m->PunchStart(true);
    else if (what == QLatin1String("PunchDown"))
        m->PunchDown();
    else if (what == QLatin1String("PunchLift"))
        m->PunchLift();
    else if (what == QLatin1String("RearCut"))
        m->RearCutStart();
    else if (what == QLatin1String("RearCutUp"))
        m->RearCutUp();
    else if (what == QLatin1String("RearCutHome"))
        m->RearCutHome();
}

void TLineModelLine::SimuDo(int w, int l)
{
    if (TLineModel *m = Model())
        m->SimuDo(w, l);
}

double TLineModelLine::PressSheetLength(double fallback)
{
    TLineModel *m = Model();
    if (!m)
        return fallback;
    // On the simulator the strip and its marks are the truth: the press reading is taken from
    // them before each tile is planned, so a state restored after a crash (readings and marks
    // saved at different moments) cannot send the press to a wrong place.
    if (m->Simulation()) {
        m->Sync();
        m->UpdatePressEncoder();
    }
    // The sheet length is the distance from the press front to the next cut mark beyond it;
    // without such a mark the fallback is returned.
    const double front = m->PressFrontPos();
    const TCutMark *end = m->NextMark<TCutMark>(front);
    return end ? end->Pos - front : fallback;
}

bool TLineModelLine::PressMarkNear(int index, double tol) const
{
    const TLineModel *m = Model();
    // An index below 1 is never near a press mark.
    return m && index >= 1 && m->PressMarkNear(index, tol);
}

bool TLineModelLine::PressDone(int index)
{
    TLineModel *m = Model();
    // Without a model every press counts as done.
    return !m || m->PressDone(index);
}

void TLineModelLine::PressedSheetDone(const QString &order, int nr, double len)
{
    TLineModel *m = Model();
    // A length of zero or below records nothing.
    if (!m || len <= 0)
        return;
    const double front = m->PressFrontPos();
    // A planned end within the tolerance is confirmed; otherwise the press places it.
    const double tol = std::max(TolPlus ? TolPlus() : 5.0, TolMinus ? TolMinus() : 5.0);
    // Example: front 1000, len 2500, tolerance 5: a mark at 3503 is confirmed; a mark at 3510, or
    // none, makes a new confirmed cut mark at press 1.
    if (const TCutMark *end = m->NextMark<TCutMark>(front); end && std::abs(end->Pos - (front + len)) <= tol) {
        m->ConfirmMark(end);
        m->UpdatePressEncoder();
        return;
    }
    m->AddConfirmedCutMarkAt(m->CtPress1, order, nr, len, len - m->PressReading());
}

void TLineModelLine::FrontCorrection(double x, bool force)
{
    // Without force a planned cut mark keeps the front where the marks say.
    TLineModel *m = Model();
    // The planned mark is searched from the cut reading onwards.
    if (m && (force || !m->NextMark<TPossibleCutMark>(m->CutReading())))
        m->FrontCorrection(x);
}

void TLineModelLine::StripJumped(double by)
{
    // A jump that is no finite number is ignored; the press and punch readings move by the same
    // amount.
    if (TLineModel *m = Model(); m && std::isfinite(by)) {
        m->SetPressReading(m->PressReading() + by);
        m->SetPunchReading(m->PunchReading() + by);
    }
}

// ---------------------------------------------------------------------------- carry

namespace {

TCarryDrive *CarryCore()
{
    auto *c = FindWindowAs<TFormCarry>(QStringLiteral("FormCarry"));
    // The carry drive is the carry window's core, or null without the window.
    return c ? &c->Core() : nullptr;
}

} // namespace

void TFormCarryCarry::SheetInCarry()
{
    if (TCarryDrive *c = CarryCore())
        c->SheetInCarry();
}

void TFormCarryCarry::CarryOutAtCut()
{
    if (TCarryDrive *c = CarryCore())
        c->CarryOutAtCut();
}

void TFormCarryCarry::ReturnAt(int event)
{
    if (TCarryDrive *c = CarryCore())
        c->ReturnAt(event);
}

void TFormCarryCarry::UseByLength(double len)
{
    if (TCarryDrive *c = CarryCore())
        c->UseByLength(len);
}

TParkCarry TFormCarryCarry::ParkLink()
{
    // Looked up once here, on the GUI thread: positioning threads call these. The carry
    // window lives as long as the program; the main window takes the link back when it goes.
    QPointer<TFormCarry> w = FindWindowAs<TFormCarry>(QStringLiteral("FormCarry"));
    if (!w)
        return {};
    TParkCarry link;
    // Each function holds a QPointer, so after the window is gone it does nothing and limitLineHz
    // returns the speed unchanged; without the window an empty link is returned.
    link.limitLineHz = [w](double hz) { return w ? w->Core().LimitLineHz(hz) : hz; };
    link.startCarry = [w](double hz) {
        if (w)
            w->Core().StartCarry(hz);
    };
    link.stopSpeedLimit = [w] {
        if (w)
            w->Core().StopSpeedLimit();
    };
    return link;
}

// ---------------------------------------------------------------------------- conveyor

TParkYasTime *TParkYasTimeConveyor::Park() const
{
    return FindWindowAs<TParkYasTime>(QStringLiteral("ParkYasTime"));
}

double TParkYasTimeConveyor::Tolerance() const
{
    const TParkYasTime *p = Park();
    // The tolerance is the larger of the plus and minus tolerances, 0 without the window.
    return p ? std::max(p->P("ParamToleP"), p->P("ParamToleM")) : 0.0;
}

double TParkYasTimeConveyor::Position() const
{
    const TParkYasTime *p = Park();
    // The position is the window's estimate, not a measured value.
    return p ? p->Estimate().Position() : 0.0;
}

bool TParkYasTimeConveyor::StartMove(double goal, int doneMsg)
{
    TParkYasTime *p = Park();
    if (!p)
        return false;
    p->SetCaller(window_, doneMsg);
    p->SetGoal(goal);
    return p->Start();
}

bool TParkYasTimeConveyor::MoveAfterSheets(int count, int lastCount, int doneMsg)
{
    TParkYasTime *p = Park();
    if (!p)
        return false;
    p->SetCaller(window_, doneMsg);
    // The done message is set before the move after `count` sheets starts; without the window it
    // fails.
    return p->MoveAfterSheets(count, lastCount);
}

bool TParkYasTimeConveyor::Running() const
{
    const TParkYasTime *p = Park();
    return p && p->Running();
}

void TParkYasTimeConveyor::Stop()
{
    if (TParkYasTime *p = Park())
        p->Stop();
}

// ---------------------------------------------------------------- external database

bool TCommLink::RollChange(const QString &oldRoll, const QString &newRoll)
{
    TFormCommunicate *link = TFormCommunicate::Instance();
    // Without the link window a roll change is agreed to.
    return !link || link->CommInformRollChange(oldRoll, newRoll);
}

void TCommLink::RearCutDone(const QString &roll)
{
    if (TFormCommunicate *link = TFormCommunicate::Instance())
        link->CommInformRearCutDone(roll);
}

void TCommLink::StartProduction(const QString &order)
{
    if (TFormCommunicate *link = TFormCommunicate::Instance())
        link->CommInformStartProduction(order);
}

QString TCommLink::CurrentOrder() const
{
    TFormCommunicate *link = TFormCommunicate::Instance();
    return link ? link->CurrentOrder() : QString();
}

void TCommLink::Tell(const QString &name, const QString &text)
{
    // A name is put in front of the text as "name: text"; an empty name sends the text alone.
    if (TFormCommunicate *link = TFormCommunicate::Instance())
        link->CommTellString(name.isEmpty() ? text : name + QStringLiteral(": ") + text);
}

namespace {

// Without the link window every call agrees, as an inactive link does.
template <class F> bool WithLink(F &&f)
{
    TFormCommunicate *link = TFormCommunicate::Instance();
    return !link || f(link);
}

} // namespace

bool TCommLink::PrepareUsedMaterial()
{
    return WithLink([](TFormCommunicate *l) { return l->CommPrepareForUsedMaterial(); });
}

bool TCommLink::OrderReady(const QString &order)
{
    return WithLink([&](TFormCommunicate *l) { return l->CommInformOrderReady(order); });
}

bool TCommLink::OrderReadyInMachine(const QString &order)
{
    return WithLink([&](TFormCommunicate *l) { return l->CommInformOrderReadyInMachine(order); });
}

bool TCommLink::OrderIn(const QString &order)
{
    return WithLink([&](TFormCommunicate *l) { return l->CommInformOrderIn(order); });
}

bool TCommLink::NextOrder()
{
    return WithLink([](TFormCommunicate *l) { return l->CommGetNextOrder(); });
}

bool TCommLink::PrintOrder(const QString &order, const QString &what)
{
    return WithLink([&](TFormCommunicate *l) { return l->CommPrintOrder(order, what); });
}

bool TCommLink::CoilList(const QString &order, const QString &material, const QString &color)
{
    return WithLink([&](TFormCommunicate *l) { return l->CommGetCoilList(order, material, color); });
}

bool TCommLink::CoilInfo(const QString &coil)
{
    return WithLink([&](TFormCommunicate *l) { return l->CommGetCoilInfo(coil); });
}

// The window handle is passed on as the link's handle type.
bool TCommLink::StartRemote(qintptr window)
{
    return WithLink([&](TFormCommunicate *l) { return l->CommStartRemote(THandle(window)); });
}

bool TCommLink::GetCommand(QString *command)
{
    // The command is cleared first, so without the link window the caller gets true and an empty
    // command.
    command->clear();
    return WithLink([&](TFormCommunicate *l) { return l->CommGetCommand(command); });
}
