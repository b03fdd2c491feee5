/*
 * Handles the operator's answers on the cycle's readiness pages, which are TqStatus::eReady
 * values. Each answer first checks through PageShown that its page is the one shown, so a stale
 * click is logged and dropped. It then drives the cycle, the line, the database link and the order
 * tables. SwitchToNextOrder is the shared way to a new order: it finishes the old order, takes the
 * next one from the database or the tables, runs the hooks and evaluates readiness again. A
 * missing hook is skipped, and the options fall back to their defaults.
 */
#include "production/readiness.h"

#include "orders/datam.h"
#include "orders/orderarchive.h"
#include "orders/orderfiles.h"
#include "orders/rolls.h"
#include "production/productioncycle.h"
#include "tables/memtable.h"

namespace {

// A real order of the tables (not the manual order "0", nor a run-out).
bool RealOrder(const QString &order) { return OrderAboveZero(order) && order != QLatin1String("runout"); }

} // namespace

// cycle_ and data_ are used below without null checks.
TReadiness::TReadiness(TProductionCycle *cycle, TDataM *data, TReadinessHooks hooks)
    : cycle_(cycle), data_(data), hooks_(std::move(hooks))
{
}

void TReadiness::Log(const QString &kind, const QString &line) const
{
    if (hooks_.Log)
        hooks_.Log(kind, line);
}

TCycleLine *TReadiness::Line() const { return cycle_->Line(); }
TCycleLink *TReadiness::Link() const { return cycle_->Link(); }
// Without a hook every call gets default-constructed options.
TReadinessOptions TReadiness::Options() const { return hooks_.Options ? hooks_.Options() : TReadinessOptions(); }

bool TReadiness::PageShown(int page, const char *what) const
{
    if (cycle_->Ready() == page)
        return true;
    Log(QStringLiteral("ld"), QStringLiteral("%1 ignored: its page is not shown").arg(QLatin1String(what)));
    return false;
}

bool TReadiness::TakeDatabaseOrder()
{
    // Trimmed, so padding from the link never hides a match; "0", "runout" and other orders that
    // are not real give false.
    const QString order = Link()->CurrentOrder().trimmed();
    if (!RealOrder(order))
        return false;
    if (data_->GetOrderNr() == order)
        return true;
    return data_->OrderExists(order); // makes it current when the tables hold it
}

void TReadiness::TellOrderInOrEdit()
{
    const QString order = data_->GetOrderNr();
    // A real current order is announced to the link; otherwise the order editor opens only when
    // the options allow it.
    if (RealOrder(order))
        Link()->OrderIn(order);
    else if (Options().AutoEditOrders && hooks_.EditOrders)
        hooks_.EditOrders();
}

// ---------------------------------------------------------------- answers

void TReadiness::AnswerLineReady()
{
    if (!PageShown(TqStatus::rdyLine, "Next line"))
        return;
    Log(QStringLiteral("ld"), QStringLiteral("User clicked line ready!"));
    // Resets the cycle's last cut event before the next line.
    cycle_->SetLastCutEvent(0);
    if (!RealOrder(data_->GetOrderNr()) && Options().AutoEditOrders && hooks_.EditOrders)
        hooks_.EditOrders();
    // With the press or punch in use the next line is taken only if evaluation still gives
    // rdyLine; otherwise EvaluateReady is not called.
    if (cycle_->PressOrPunchInUse() && cycle_->EvaluateReady() != TqStatus::rdyLine)
        return;
    if (hooks_.TakeNextLine)
        hooks_.TakeNextLine();
}

void TReadiness::AnswerLineReadyInMachine()
{
    if (!PageShown(TqStatus::rdyLineInMachine, "Next line"))
        return;
    Log(QStringLiteral("ld"), QStringLiteral("User clicked line ready in machine!"));
    // A strip end still in the machine is driven out instead of taking a line.
    if (Line()->StripEndInMachine()) {
        cycle_->DriveOut();
        return;
    }
    if (RealOrder(cycle_->Counters().OrderNr)) {
        if (hooks_.TakeNextLine)
            hooks_.TakeNextLine();
        return;
    }
    // FinishOrder("0") only logs, since "0" is not a real order; the switch still takes the next
    // order.
    SwitchToNextOrder(QStringLiteral("0"), false);
    if (RealOrder(data_->GetOrderNr())) {
        cycle_->TakeLine();
        cycle_->EvaluateReady();
    } else {
        cycle_->ShowError(QStringLiteral("le"), {QStringLiteral("Give the next order first!")});
    }
}

void TReadiness::AnswerOrderReady()
{
    if (!PageShown(TqStatus::rdyOrder, "Next order"))
        return;
    // Remembered so SwitchToNextOrder skips NextIfManual; it stays set if the stack page
    // interrupts, so Ignore skips it too.
    asked_ = cycle_->Counters().OrderNr;
    Log(QStringLiteral("ld"), QStringLiteral("User clicked order ready!"));
    if (!Line()->StackIsEmpty()) {
        if (!Options().AutoEmptyStack) {
            // Shows the stack page, where Ignore or Drive away continue.
            cycle_->SetReady(TqStatus::rdyStackNotEmpty);
            return;
        }
        Line()->EmptyStack();
    }
    cycle_->SetLastCutEvent(0);
    SwitchToNextOrder(cycle_->ReadyOrder(), true);
}

void TReadiness::AnswerIgnore()
{
    if (!PageShown(TqStatus::rdyStackNotEmpty, "Ignore"))
        return;
    Log(QStringLiteral("ld"), QStringLiteral("User clicked ignore!"));
    // false keeps the cycle's last ready state, unlike AnswerOrderReady.
    SwitchToNextOrder(cycle_->ReadyOrder(), false);
}

void TReadiness::DriveAway()
{
    if (!PageShown(TqStatus::rdyStackNotEmpty, "Drive away"))
        return;
    Log(QStringLiteral("ld"), QStringLiteral("User clicked drive away!"));
    // Drive away happens only through the hook.
    if (hooks_.DriveAway)
        hooks_.DriveAway();
}

void TReadiness::PrintLabel()
{
    if (!PageShown(TqStatus::rdyOrder, "Print label"))
        return;
    const QString order = cycle_->ReadyOrder();
    Log(QStringLiteral("ld"), QStringLiteral("User asked label of order ") + order);
    Link()->PrintOrder(order, QStringLiteral("LABEL"));
}

void TReadiness::DriveOut()
{
    const int page = cycle_->Ready();
    // Either in-machine page accepts it, so PageShown's single-page check does not fit here.
    if (page != TqStatus::rdyLineInMachine && page != TqStatus::rdyOrderInMachine) {
        Log(QStringLiteral("ld"), QStringLiteral("Drive out ignored: its page is not shown"));
        return;
    }
    cycle_->DriveOut();
}

void TReadiness::AnswerOrderReadyInMachine()
{
    if (!PageShown(TqStatus::rdyOrderInMachine, "Next order"))
        return;
    // Kept to tell a newly taken order from the one already current.
    const QString before = data_->GetOrderNr();
    Link()->OrderReadyInMachine(cycle_->Counters().OrderNr);
    // A database order that the tables do not hold (any more) does not hold the line back.
    const bool fromDatabase = TakeDatabaseOrder();
    Log(QStringLiteral("ld"), QStringLiteral("User clicked order ready in machine!"));
    if (Line()->StripEndInMachine()) {
        cycle_->DriveOut();
        return;
    }
    // Without a database order, the tables' next order is tried, and only when that fails is the
    // link asked for its next one.
    if (!fromDatabase && !data_->NextOrder(false) && Link()->NextOrder())
        TakeDatabaseOrder();
    const QString now = data_->GetOrderNr();
    // Only a real order that changed is announced; otherwise the editor may open.
    if (RealOrder(now) && now != before)
        Link()->OrderIn(now);
    else if (Options().AutoEditOrders && hooks_.EditOrders)
        hooks_.EditOrders();
    cycle_->EvaluateReady();
}

// ---------------------------------------------------------------- switching orders

void TReadiness::SwitchToNextOrder(const QString &order, bool clearLastReady)
{
    // An empty order means the order of the ready page.
    FinishOrder(order.isEmpty() ? cycle_->ReadyOrder() : order);
    TakeDatabaseOrder();
    // The order remembered by AnswerOrderReady is used once and cleared; without one the tables
    // move on from a manual order.
    if (!asked_.isEmpty())
        asked_.clear();
    else
        data_->NextIfManual();
    if (hooks_.OrdersChanged)
        hooks_.OrdersChanged();
    if (hooks_.OptionsFromOrder)
        hooks_.OptionsFromOrder();
    cycle_->EvaluateReady();
    TellOrderInOrEdit();
    if (clearLastReady)
        cycle_->ClearLastReady();
    if (!data_->GetOrderNr().isEmpty()) {
        // A current order with a negative counter Nro gets a line taken.
        if (cycle_->Counters().Nro < 0)
            cycle_->TakeLine();
    } else if (Link()->NextOrder()) {
        TakeDatabaseOrder();
    }
    // Evaluated again because the steps above may change the cycle's state.
    cycle_->EvaluateReady();
}

bool TReadiness::FinishOrder(const QString &order)
{
    const QString nr = order.trimmed();
    // A failed hand-over is only logged and does not stop the order being finished.
    if (!Link()->PrepareUsedMaterial())
        Log(QStringLiteral("le"), QStringLiteral("Finish order %1: the used material was not handed over").arg(nr));
    if (nr.isEmpty())
        return false;
    if (!RealOrder(nr)) {
        Log(QStringLiteral("ld"), QStringLiteral("Finish order %1: not an order of the tables, not archived").arg(nr));
        return false;
    }
    // An order with open lines stays in the tables.
    if (OrderHasOpenLines(*data_->QueryAllOrderln(), nr) > 0) {
        Log(QStringLiteral("ld"), QStringLiteral("Finish order %1: lines still open, not archived").arg(nr));
        return false;
    }
    const bool current = data_->GetOrderNr() == nr;
    bool archived = false;
    if (hooks_.Archive) {
        archived = hooks_.Archive(nr, current);
    } else {
        QString error;
        // The current order is archived through its query; any other by its number.
        archived = current ? ArchiveOrderAt(*data_->QueryOrderNr(), true, false, &error)
                           : ArchiveOrderNumber(nr, true, false, &error);
        if (!error.isEmpty())
            Log(QStringLiteral("le"), error);
    }
    // The database hears of a finished order only when it is archived: a refused or failed
    // archive leaves the order in the tables, where the database would no longer expect it.
    if (!archived) {
        Log(QStringLiteral("le"), QStringLiteral("Finish order %1: not archived, not reported ready").arg(nr));
        return false;
    }
    Log(QStringLiteral("ld"), QStringLiteral("Order %1 archived").arg(nr));
    // A refused report is only logged; the result stays true because the order is archived.
    if (!Link()->OrderReady(nr))
        Log(QStringLiteral("ld"), QStringLiteral("Finish order %1: the database did not take the report").arg(nr));
    return true;
}
