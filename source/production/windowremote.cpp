/*
 * Carries out the remote commands on the main window. Reads go straight to the window's line state
 * and to its cycle's counters. Actions drive the cycle, the readiness switch, controls found by
 * name on the window and the logic program window. NewManualLine is the one method whose steps
 * must keep their order: it switches to the next order, then raises and saves the zero counter,
 * then sets the length, quantity and line start, and finally refreshes the displays.
 */
#include "production/windowremote.h"

#include "fields/counter.h"
#include "logic/counterlike.h"
#include "logic/formprog.h"
#include "production/formq7100.h"
#include "production/productioncycle.h"
#include "production/readiness.h"
#include "shell/programevents.h"
#include "shell/windowregistry.h"
#include "toolkit/memo.h"
#include "toolkit/speedbutton.h"

bool TWindowRemoteTarget::LineStopped() const { return w_->LineIdle(); }
double TWindowRemoteTarget::Length() const { return w_->Cycle()->Counters().Mitta; }
int TWindowRemoteTarget::Qty() const { return w_->Cycle()->Counters().Kpl; }
QString TWindowRemoteTarget::LengthRefusal(double len) { return w_->Cycle()->LengthRefusal(len); }

void TWindowRemoteTarget::NewManualLine(double len, int qty)
{
    TProductionCycle *cycle = w_->Cycle();
    // The order the line leaves is finished first; the new line's length and quantity come
    // after, so that a line the switch takes cannot overwrite them.
    w_->Readiness()->SwitchToNextOrder(QString(), true);
    auto *zero = qobject_cast<TCounter *>(FindComponent(w_, QStringLiteral("CounterLastZeroNr")));
    const int nr = zero ? int(zero->GetValue()) + 1 : 1;
    if (zero) {
        zero->SetValue(nr);
        zero->Ini()->Save();
    }
    cycle->SetLength(len);
    cycle->SetQty(qty);
    cycle->StartManualLine(nr);
    w_->ShowOptions();
    w_->ShowLastCut();
}

void TWindowRemoteTarget::StartBatch()
{
    // The batch button is set down before its click handler runs. The handler is called even when
    // no button of that name exists.
    if (auto *b = qobject_cast<TSpeedButton *>(FindComponent(w_, QStringLiteral("ButtonBatchRun"))))
        b->SetDown(true);
    w_->ButtonBatchRunClick(nullptr);
}

void TWindowRemoteTarget::StopLine()
{
    w_->Cycle()->StopLine(true);
    w_->ShowLastCut();
}

void TWindowRemoteTarget::ClearMessages()
{
    if (auto *memo = qobject_cast<TMemo *>(FindComponent(w_, QStringLiteral("MemoMessage"))))
        memo->SetLines({});
}

void TWindowRemoteTarget::ShowMessageText(const QString &text) { w_->ShowMessageText(text); }
bool TWindowRemoteTarget::Calc(const QString &expression) { return CalcControl(expression); }
double TWindowRemoteTarget::Query(const QString &expression) { return QueryControl(expression); }
void TWindowRemoteTarget::Tell(const QString &name, const QString &text) { w_->Cycle()->Link()->Tell(name, text); }

// A program named by the database is started without asking the operator to add one.
bool TWindowRemoteTarget::StartProgram(const QString &name)
{
    if (auto *prog = FindWindowAs<TFormProg>(QStringLiteral("FormProg")))
        return prog->StartProgram(name, false);
    // With no program window, the name is started as a program event instead.
    return StartProgramEvent(name);
}

bool TWindowRemoteTarget::StopProgram(const QString &name)
{
    auto *prog = FindWindowAs<TFormProg>(QStringLiteral("FormProg"));
    // With no program window there is nothing to stop, and the result is false.
    return prog && prog->StopProgram(name);
}
